// Formats the JSON file named on the command line with the built-in formatter and writes the
// result to standard output, as `jq .` does: the whole-process side of the JSON benchmark.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "vor_format/json.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: vor-json-format FILE\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
    if (!in) {
        std::cerr << "vor-json-format: cannot read " << argv[1] << "\n";
        return 2;
    }
    std::string text(static_cast<size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    auto out = vor::format::json::format(text);
    if (!out) {
        std::cerr << "vor-json-format: " << out.error() << "\n";
        return 1;
    }
    std::fwrite(out->data(), 1, out->size(), stdout);
    return 0;
}
