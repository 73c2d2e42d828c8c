// A program the tests declare as the handler of URL schemes: it writes the
// arguments it was started with, one a line, to the file its first argument
// names (through a temporary file, so the file appears whole).

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string target = argv[1];
    const std::string temporary = target + ".tmp";
    FILE* out = std::fopen(temporary.c_str(), "w");
    if (!out) return 1;
    for (int i = 2; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
    if (std::fclose(out) != 0) return 1;
    return std::rename(temporary.c_str(), target.c_str()) == 0 ? 0 : 1;
}
