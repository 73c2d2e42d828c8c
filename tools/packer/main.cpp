// The packer: makes and reads the enciphered Lua files of the data folder.

#include "Packer.h"

#include <iostream>

int main(int argc, char** argv) {
    return Packer::main(argc, argv, std::cout, std::cerr);
}
