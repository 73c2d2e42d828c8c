#pragma once

// Helpers of the tests of the data files: programs started with an argument
// vector, whole files, and the test bundle's keys.

#include "CipherKeys.h"

#include <string>
#include <vector>

// Runs the program (found on PATH when the name has no slash) and waits for
// it; its standard output goes to output when given. The exit status, or -1
// when it could not start or did not exit.
int runProgram(const std::vector<std::string>& args, std::string* output = nullptr);
// The packer that made the test bundle.
int runPacker(const std::vector<std::string>& args, std::string* output = nullptr);

std::string readText(const std::string& path);
std::vector<unsigned char> readBytes(const std::string& path);
void writeText(const std::string& path, const std::string& text);
void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes);

// The keys of the test bundle (made by the packer at build time).
CipherKeys testKeys();
// Whether the key passes the padding check on the file's cipher text. A wrong
// key passes it about once in 256, and the test keys are new in every build
// tree: a test that gives a file the wrong key asks this which failure to
// expect.
bool deciphers(const std::vector<unsigned char>& key, const std::string& path);
std::string hex(const std::vector<unsigned char>& bytes);
