/*
 * Turns the fix suggestions of rustc, clang, shellcheck and go vet into byte-range Replacement
 * records on the checked text, and applies a set of them. Each parser reads its tool's own report
 * shape and keeps only edits aimed at the checked input whose positions resolve. A finding counts
 * once, however many replacements it gave. apply_replacements works from the end of the text
 * backward, so every offset still refers to the original bytes. It drops duplicates, overlaps and
 * cuts that fall inside a UTF-8 character.
 */
#include "vor_diag/fixes.hpp"

#include <algorithm>
#include <optional>

#include "text_util.hpp"
#include "vor/json.hpp"
#include "vor/lines.hpp"
#include "vor_diag/tools.hpp"

namespace vor::diag {

using detail::json_unsigned;
using detail::parse_unsigned;
using detail::trim;
using vor::json::Json;

namespace {

// Null for a non-object or an absent key, so lookups on an unexpected report shape simply skip
// that entry.
const Json* member(const Json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Also none when the member exists but is not a JSON string.
std::optional<std::string> string_member(const Json& object, const char* key) {
    const Json* m = member(object, key);
    if (!m || !m->is_string())
        return std::nullopt;
    return m->get<std::string>();
}

} // namespace

// rustc prints one JSON message per line of standard error. Lines that do not parse as JSON, such
// as plain text, are skipped.
ParsedFixes parse_rustc_fixes(std::string_view err) {
    ParsedFixes out;
    for (std::string_view line : vor::split_lines(err, vor::CarriageReturn::drop)) {
        auto value = vor::json::parse(line);
        if (!value)
            continue;
        // The suggestions sit on the spans of a message's children, not on the message itself.
        const Json* children = member(*value, "children");
        if (!children || !children->is_array())
            continue;
        bool gave = false;
        for (const Json& child : *children) {
            const Json* spans = member(child, "spans");
            if (!spans || !spans->is_array())
                continue;
            for (const Json& span : *spans) {
                // Only MachineApplicable suggestions are taken. A missing field compares unequal
                // to that string, so such a span is skipped too.
                if (string_member(span, "suggestion_applicability") != "MachineApplicable")
                    continue;
                auto replacement = string_member(span, "suggested_replacement");
                if (!replacement)
                    continue;
                auto file = string_member(span, "file_name");
                // Spans naming any other file would carry offsets that are not into this text.
                if (file != "<stdin>" && file != "<anon>")
                    continue;
                // byte_start and byte_end are byte offsets into the input and are used as they
                // are.
                auto start = json_unsigned(span, "byte_start");
                auto end = json_unsigned(span, "byte_end");
                if (!start || !end)
                    continue;
                out.replacements.push_back({std::move(*replacement), *start, *end});
                gave = true;
            }
        }
        // One message counts as one finding, however many of its spans gave replacements.
        if (gave)
            ++out.findings;
    }
    return out;
}

// Each clang fix-it is one line, fix-it:"<stdin>":{L1:C1-L2:C2}:"text", with 1-based lines and
// byte columns. Only fix-its for standard input are read.
ParsedFixes parse_clang_fixits(std::string_view err, std::string_view text) {
    ParsedFixes out;
    static constexpr std::string_view prefix = "fix-it:\"<stdin>\":{";
    static constexpr std::string_view separator = "}:\"";
    for (std::string_view line : vor::split_lines(err, vor::CarriageReturn::drop)) {
        if (line.size() < prefix.size() || line.substr(0, prefix.size()) != prefix)
            continue;
        std::string_view rest = line.substr(prefix.size());
        std::size_t sep = rest.find(separator);
        if (sep == std::string_view::npos)
            continue;
        std::string_view after = rest.substr(sep + separator.size());
        // after must hold at least the closing quote, and the line must end with that quote.
        if (after.empty() || line.back() != '"')
            continue;
        std::string_view range = rest.substr(0, sep);
        std::size_t dash = range.find('-');
        if (dash == std::string_view::npos)
            continue;
        auto position =
            [](std::string_view part) -> std::optional<std::pair<std::uint64_t, std::uint64_t>> {
            std::size_t colon = part.find(':');
            if (colon == std::string_view::npos)
                return std::nullopt;
            // Both parts are trimmed and must read as unsigned numbers, or the whole fix-it is
            // skipped.
            auto l = parse_unsigned(trim(part.substr(0, colon)));
            auto c = parse_unsigned(trim(part.substr(colon + 1)));
            if (!l || !c)
                return std::nullopt;
            return std::make_pair(*l, *c);
        };
        auto from = position(range.substr(0, dash));
        auto to = position(range.substr(dash + 1));
        if (!from || !to)
            continue;
        auto offset = [&](std::pair<std::uint64_t, std::uint64_t> p) -> std::optional<std::size_t> {
            auto start = detail::line_start(text, p.first);
            if (!start)
                return std::nullopt;
            return *start + (p.second == 0 ? 0 : p.second - 1);
        };
        auto start = offset(*from);
        auto end = offset(*to);
        if (!start || !end)
            continue;
        std::string_view body = after.substr(0, after.size() - 1);
        std::string replacement;
        for (std::size_t i = 0; i < body.size(); ++i) {
            if (body[i] != '\\') {
                replacement += body[i];
                continue;
            }
            if (i + 1 >= body.size())
                break;
            char next = body[++i];
            replacement += next == 'n' ? '\n' : next == 't' ? '\t' : next;
        }
        out.replacements.push_back({std::move(replacement), *start, *end});
        // Each fix-it line counts as one finding.
        ++out.findings;
    }
    return out;
}

namespace {

// Byte offset of shellcheck's (line, column): the column counts tab stops of 8 and must lie on
// the line (at most just after its last character).
std::optional<std::size_t> shellcheck_offset(std::string_view text, std::uint64_t line,
                                             std::uint64_t column) {
    // Both values are 1-based, so 0 cannot name a position.
    if (line == 0 || column == 0)
        return std::nullopt;
    auto start = detail::line_start(text, line);
    if (!start || *start > text.size())
        return std::nullopt;
    std::string_view rest = text.substr(*start);
    // The line's text stops at its "\n" or at the text's end. A column just past the last
    // character therefore still resolves, to the "\n" itself.
    std::string_view lt = rest.substr(0, rest.find('\n'));
    auto index = shellcheck_char_index(lt, column);
    if (!index)
        return std::nullopt;
    // Turns the character index into bytes by adding each lead byte's UTF-8 length. For example,
    // on line "\tab", column 9 is where the tab reaches, so the index is 1 and the offset byte 1;
    // on "éx", index 1 is byte 2.
    std::size_t pos = 0;
    for (std::size_t k = 0; k < *index; ++k)
        pos += detail::utf8_len(static_cast<unsigned char>(lt[pos]));
    return *start + pos;
}

} // namespace

// shellcheck's json report is an array of findings. A finding may have fix.replacements with
// 1-based line and column pairs for both ends.
ParsedFixes parse_shellcheck_fixes(std::string_view report, std::string_view text) {
    ParsedFixes out;
    auto value = vor::json::parse(report);
    if (!value || !value->is_array())
        return out;
    for (const Json& finding : *value) {
        const Json* fix = member(finding, "fix");
        const Json* replacements = fix ? member(*fix, "replacements") : nullptr;
        if (!replacements || !replacements->is_array())
            continue;
        bool gave = false;
        for (const Json& r : *replacements) {
            auto line = json_unsigned(r, "line");
            auto column = json_unsigned(r, "column");
            auto end_line = json_unsigned(r, "endLine");
            auto end_column = json_unsigned(r, "endColumn");
            auto replacement = string_member(r, "replacement");
            // A replacement missing any of its five fields is skipped on its own; the rest of the
            // finding is still read.
            if (!line || !column || !end_line || !end_column || !replacement)
                continue;
            auto start = shellcheck_offset(text, *line, *column);
            auto end = shellcheck_offset(text, *end_line, *end_column);
            if (!start || !end)
                continue;
            out.replacements.push_back({std::move(*replacement), *start, *end});
            gave = true;
        }
        if (gave)
            ++out.findings;
    }
    return out;
}

// vet's -json report nests package, then analyzer, then a list of findings. Each finding's
// suggested_fixes carry edits with byte offsets.
ParsedFixes parse_go_vet_fixes(std::string_view report) {
    ParsedFixes out;
    auto value = vor::json::parse(report);
    if (!value || !value->is_object())
        return out;
    for (const auto& [package_name, package] : value->items()) {
        if (!package.is_object())
            continue;
        for (const auto& [analyzer_name, findings] : package.items()) {
            if (!findings.is_array())
                continue;
            for (const Json& finding : findings) {
                const Json* fixes = member(finding, "suggested_fixes");
                if (!fixes || !fixes->is_array() || fixes->empty())
                    continue;
                // Only the first suggested fix of a finding is used, and all its edits count as
                // that one finding.
                const Json* edits = member((*fixes)[0], "edits");
                if (!edits || !edits->is_array() || edits->empty())
                    continue;
                bool gave = false;
                for (const Json& edit : *edits) {
                    auto file = string_member(edit, "filename");
                    // Edits are kept only for files whose names end in main.go, the name the
                    // document is written under in the temporary module.
                    if (!file || file->size() < 7 ||
                        file->compare(file->size() - 7, 7, "main.go") != 0)
                        continue;
                    auto start = json_unsigned(edit, "start");
                    auto end = json_unsigned(edit, "end");
                    if (!start || !end)
                        continue;
                    out.replacements.push_back(
                        {string_member(edit, "new").value_or(""), *start, *end});
                    gave = true;
                }
                if (gave)
                    ++out.findings;
            }
        }
    }
    return out;
}

std::pair<std::string, std::size_t> apply_replacements(std::string_view text,
                                                       std::vector<Replacement> replacements) {
    // Sorting runs from the end of the text backward: a later start goes first, and for equal
    // starts the longer edit goes first. Applying one edit then never moves the offsets of those
    // still to come. stable_sort keeps report order among equal ranges.
    std::stable_sort(replacements.begin(), replacements.end(),
                     [](const Replacement& a, const Replacement& b) {
                         if (a.start != b.start)
                             return a.start > b.start;
                         return a.end > b.end;
                     });
    // std::unique drops neighbours that compare equal, so a fix suggested by two findings is
    // applied once.
    replacements.erase(std::unique(replacements.begin(), replacements.end()), replacements.end());

    std::string output(text);
    // limit is the start of the last edit applied, and each later edit must end at or before it.
    std::size_t limit = SIZE_MAX;
    std::size_t applied = 0;
    // A position is a boundary when it is 0, the end of the text, or a byte that is not a UTF-8
    // continuation byte (10xxxxxx).
    auto boundary = [&](std::size_t pos) {
        return pos == 0 || pos >= output.size() ||
               (static_cast<unsigned char>(output[pos]) & 0xC0) != 0x80;
    };
    for (const Replacement& r : replacements) {
        // Reversed, out-of-text and overlapping ranges are skipped. For example, with [4,6) and
        // [2,5), [4,6) goes first and sets limit 4. [2,5) then ends at 5, past 4, and is dropped,
        // though an insertion at [4,4) would still fit.
        if (r.start > r.end || r.end > output.size() || r.end > limit)
            continue;
        if (!boundary(r.start) || !boundary(r.end))
            continue;
        output.replace(r.start, r.end - r.start, r.text);
        ++applied;
        limit = r.start;
    }
    // The count can be lower than the number of replacements given, when some were dropped.
    return {std::move(output), applied};
}

} // namespace vor::diag
