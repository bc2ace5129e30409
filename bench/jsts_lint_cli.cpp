// Lints standard input as the language of the file name given, printing one finding a line:
// "{line}:{column}: {message}" (both from 1). Exit status 1 when there are findings.
#include <iostream>
#include <iterator>
#include <string>

#include "vor_core/language.hpp"
#include "vor_diag/jsts.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: vor-jsts-lint FILE-NAME < text\n";
        return 2;
    }
    std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    auto findings = vor::diag::jsts::lint(vor::core::language::from_path(argv[1]), text,
                                          vor::diag::LintConfig::load());
    if (!findings) {
        std::cerr << "vor-jsts-lint: not a JavaScript or TypeScript file name: " << argv[1] << "\n";
        return 2;
    }
    for (const auto& d : *findings)
        std::cout << d.line + 1 << ":" << d.start_col.value() + 1 << ": " << d.message << "\n";
    return findings->empty() ? 0 : 1;
}
