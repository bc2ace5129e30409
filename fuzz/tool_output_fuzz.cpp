// The parsers of the outside tools' reports (diagnostics and suggested edits) and the edit
// application that follows them. The first byte picks the tool; a report is followed by the
// text it is about, after a NUL byte.
#include "fuzz.hpp"
#include "vor_diag/fix.hpp"
#include "vor_diag/fixes.hpp"
#include "vor_diag/tools.hpp"

namespace {

void apply_fixes(std::string_view text, const vor::diag::ParsedFixes& fixes) {
    (void)vor::diag::apply_replacements(text, fixes.replacements);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vor::fuzz::Input in(data, size);
    std::size_t tool = in.pick(5);
    std::string rest = in.text(2000);
    std::string_view all(rest);
    std::size_t cut = all.find('\0');
    std::string_view report = all.substr(0, cut);
    std::string_view text =
        cut == std::string_view::npos ? std::string_view() : all.substr(cut + 1);
    switch (tool) {
    case 0:
        (void)vor::diag::parse_shellcheck(report, text);
        apply_fixes(text, vor::diag::parse_shellcheck_fixes(report, text));
        break;
    case 1:
        (void)vor::diag::parse_rustc(report);
        apply_fixes(text, vor::diag::parse_rustc_fixes(report));
        break;
    case 2:
        (void)vor::diag::parse_clang(report, text);
        apply_fixes(text, vor::diag::parse_clang_fixits(report, text));
        break;
    case 3:
        (void)vor::diag::parse_go_vet(report, text);
        (void)vor::diag::go_vet_report(report, text);
        apply_fixes(text, vor::diag::parse_go_vet_fixes(report));
        break;
    default:
        // One line of text and a column past anything sensible.
        for (std::uint64_t column : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{9},
                                     static_cast<std::uint64_t>(report.size()), ~std::uint64_t{0}})
            (void)vor::diag::shellcheck_char_index(report, column);
        break;
    }
    return 0;
}
