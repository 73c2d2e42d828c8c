/*
 * Runs the text group set writer with the process's arguments and standard streams.
 */
#include "Writers.h"

#include <iostream>

int main(int argc, char** argv) {
    return reswriter::textGroupSetMain(argc, argv, std::cout, std::cerr);
}
