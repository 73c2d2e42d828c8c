/*
 * Runs the sprite sheet tool: hands the command line to sheetArtMain and returns its status.
 */
#include "SheetArt.h"

int main(int argc, char** argv) {
    return sampledata::sheetArtMain(argc, argv);
}
