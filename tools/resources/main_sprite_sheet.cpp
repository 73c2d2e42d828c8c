/*
 * Runs the sprite sheet writer with the process's arguments and standard streams.
 */
#include "Writers.h"

#include <iostream>

int main(int argc, char** argv) {
    return reswriter::spriteSheetMain(argc, argv, std::cout, std::cerr);
}
