// Prints the engine's findings for a file as "path:row:col: CODE message" (every rule enabled
// except W505; E501 with the limit of 79), or with --fix the fixed text.
#include <fstream>
#include <iostream>
#include <sstream>

#include "vor/python_lint.hpp"

using namespace vor::python_lint;

// Files are processed in argument order; a failed fix ends the program with status 1 before any
// later file.
int main(int argc, char** argv) {
    bool fix = false;
    int first = 1;
    // --fix is recognized only as the first argument.
    if (argc > 1 && std::string(argv[1]) == "--fix") {
        fix = true;
        first = 2;
    }
    Settings s = Settings::defaults();
    for (std::size_t i = 0; i < rules().size(); ++i) {
        const Rule& r = rules()[i];
        // A rule's index in rules() is taken as its RuleId.
        if ((r.status == RuleStatus::Stable || r.status == RuleStatus::Preview) && r.code != "W505")
            s.enabled.add(static_cast<RuleId>(i));
    }
    s.line_length = s.line_too_long_limit = 79;
    for (int a = first; a < argc; ++a) {
        // Binary mode keeps "\r\n" breaks unchanged for the engine.
        std::ifstream in(argv[a], std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string text = ss.str();
        if (fix) {
            auto r = lint_fix(text, s);
            if (!r)
                return 1;
            std::cout << r->source;
            // Counts of applied fixes per code go to stderr, keeping stdout to the fixed text
            // alone.
            for (auto& [code, n] : r->applied)
                std::cerr << code << " " << n << "\n";
            continue;
        }
        LineIndex index(text);
        for (const Finding& f : lint(text, s)) {
            // Findings without a range are reported at offset 0.
            auto loc = index.locate(f.range ? f.range->start : 0);
            std::cout << argv[a] << ":" << loc.row << ":" << loc.column << ": " << f.code() << " "
                      << f.message << "\n";
        }
    }
}
