/*
 * Runs the sound tool: hands the command line to soundsMain and returns its status.
 */
#include "Sounds.h"

int main(int argc, char** argv) {
    return sampledata::soundsMain(argc, argv);
}
