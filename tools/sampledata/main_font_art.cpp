/*
 * Runs the font art tool: hands the command line to fontArtMain and returns its status.
 */
#include "GlyphFont.h"

int main(int argc, char** argv) {
    return sampledata::fontArtMain(argc, argv);
}
