// Diagnostics, automatic fixes and style marks of every language, picked by the first byte:
// the built-in Python and JavaScript/TypeScript engines and the built-in formatters run; the
// outside programs are not found (the search path is an empty folder).
#include "fuzz.hpp"
#include "vor_core/language.hpp"
#include "vor_diag/fix.hpp"
#include "vor_diag/lint_config.hpp"
#include "vor_diag/run.hpp"
#include "vor_diag/style.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vor::fuzz::enter_sandbox("vor-fuzz-lint");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vor::fuzz::Input in(data, size);
    auto language = static_cast<vor::core::Language>(in.pick(vor::core::language::language_count));
    vor::diag::LintConfig config;
    if (std::uint8_t n = in.byte(); n % 2) // odd: a line length of 40..167, even: the default
        config.line_length = 40 + n / 2;
    // Up to 65,536 levels: deep and large trees (hundreds of thousands of nodes) from a seed of
    // a few bytes.
    std::string text = in.text(65536);
    (void)vor::diag::run_with(language, text, config);
    (void)vor::diag::fix_with(language, text, config);
    (void)vor::diag::style_with(language, "fuzz", text, config);
    return 0;
}
