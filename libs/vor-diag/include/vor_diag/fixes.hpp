#pragma once
// Suggested edits from the outside tools' reports, and their application to the text. Pure
// functions: text in, values out.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vor::diag {

// One edit: bytes [start, end) of the text given to the tool become `text`.
struct Replacement {
    std::string text;
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const Replacement&) const = default;
};

// Edits and the number of findings that offered at least one.
struct ParsedFixes {
    std::vector<Replacement> replacements;
    std::size_t findings = 0;
};

// rustc's JSON lines (standard error): machine-applicable spans of the children, for "<stdin>".
ParsedFixes parse_rustc_fixes(std::string_view err);
// clang's -fdiagnostics-parseable-fixits lines for "<stdin>"; positions are bytes of `text`.
ParsedFixes parse_clang_fixits(std::string_view err, std::string_view text);
// shellcheck's JSON array; columns count a tab up to the next tab stop of 8. An edit whose
// position lies past the end of its line (or on a line the text lacks) is dropped.
ParsedFixes parse_shellcheck_fixes(std::string_view out, std::string_view text);
// go vet -json's report: the first suggested fix of each finding, for files named main.go.
ParsedFixes parse_go_vet_fixes(std::string_view report);

// Applies the edits from the end of the text backwards, skipping exact duplicates, edits that
// overlap one already applied, reach past the text or start or end inside a character.
// Answers the new text and the number of edits applied.
std::pair<std::string, std::size_t> apply_replacements(std::string_view text,
                                                       std::vector<Replacement> replacements);

} // namespace vor::diag
