/*
 * Wraps the parse, prepare and run sequence into helpers that return plain values for comparison:
 * flagged gives the text each signal covers, fixed gives the text after the first matching fix.
 * Both name only the given group/rule in the filter and supply every service, and both report
 * failure through sentinel values instead of asserting.
 */
#pragma once
// Running one rule of the engine over a snippet.
#include <optional>
#include <string>
#include <vector>

#include "vor/jsts_lint.hpp"

namespace vor::test {

using namespace vor::jsts_lint;

// Both standard ARIA tables plus the source kind, so any rule can prepare.
inline Services all_services(SourceKind kind) {
    return {&AriaRoles::standard(), &AriaProperties::standard(), kind};
}

// The text each signal of `group/rule` points at; "!parse" when the snippet does not parse.
inline std::vector<std::string> flagged(const std::string& src, SourceKind kind,
                                        std::string_view group, std::string_view rule) {
    Parsed parsed = Parsed::parse(src, kind);
    // A snippet with parse errors returns "!parse", which then shows up as a mismatch in the test.
    if (!parsed.diagnostics().empty())
        return {"!parse"};
    AnalysisFilter filter;
    filter.enabled = {{group, rule}};
    auto analyzer = Analyzer::prepare(filter, all_services(kind));
    if (!analyzer)
        return {"!prepare"};
    std::vector<std::string> out;
    analyzer->run(parsed, {}, [&](const Signal& s) {
        // Signals without a diagnostic or range are skipped; the others add end minus start
        // characters of src from start.
        if (s.diagnostic && s.diagnostic->range)
            out.push_back(src.substr(s.diagnostic->range->start,
                                     s.diagnostic->range->end - s.diagnostic->range->start));
        return Flow::Continue;
    });
    return out;
}

// The text after applying the first fix of `group/rule` of the given applicability.
inline std::optional<std::string> fixed(const std::string& src, SourceKind kind,
                                        std::string_view group, std::string_view rule,
                                        Applicability applicability = Applicability::Always) {
    // Unlike flagged, parse diagnostics are not checked here.
    Parsed parsed = Parsed::parse(src, kind);
    AnalysisFilter filter;
    filter.enabled = {{group, rule}};
    auto analyzer = Analyzer::prepare(filter, all_services(kind));
    if (!analyzer)
        return std::nullopt;
    std::optional<std::string> out;
    analyzer->run(parsed, {}, [&](const Signal& s) {
        for (const CodeAction& a : s.actions) {
            // The suppression action and actions of another applicability are skipped.
            if (a.category == "quickfix.suppressRule" || a.applicability != applicability)
                continue;
            out = a.mutation.commit(parsed.text());
            // Break stops the run at the first usable fix; with none, out stays empty.
            return Flow::Break;
        }
        return Flow::Continue;
    });
    return out;
}

} // namespace vor::test
