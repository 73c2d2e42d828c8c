/*
 * Runs the font writer's command line on the standard streams.
 */
#include "FontWriter.h"

#include <iostream>

int main(int argc, char** argv) {
    return reswriter::fontMain(argc, argv, std::cout, std::cerr);
}
