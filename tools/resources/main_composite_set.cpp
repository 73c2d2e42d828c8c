/*
 * Runs the composite set writer with the process's arguments and standard streams.
 */
#include "Writers.h"

#include <iostream>

int main(int argc, char** argv) {
    return reswriter::compositeSetMain(argc, argv, std::cout, std::cerr);
}
