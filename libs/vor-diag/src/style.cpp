/*
 * Produces style diagnostics: the JS/TS engine's marks where it answers, plus warnings wherever
 * the text differs from what a formatter would make of it. The formatted text comes from the
 * built-in formatter or, when that reports the language unsupported, from an external one.
 * drift_marks diffs the two by lines under a deadline and turns each changed run into
 * character-column marks, and the total is capped at max_style_marks.
 */
#include "vor_diag/style.hpp"

#include <algorithm>
#include <string>

#include "vor_diag/jsts.hpp"
#include "vor_diag/line_diff.hpp"
#include "vor_format/external.hpp"
#include "vor_format/format.hpp"

namespace vor::diag {

namespace {

using vor::core::diagnostic::Severity;

// Unicode scalar values of a line, decoded leniently (a stray byte counts as one character).
std::u32string chars_of(std::string_view s) {
    // The sequence length comes from the lead byte alone, and a sequence that would run past the
    // end counts as one byte. For example, bytes C3 A9 give length 2, then 0xC3 & 0x1F = 0x03 and
    // (0x03 << 6) | 0x29 = 0xE9.
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t len = c < 0x80         ? 1
                          : (c >> 5) == 6  ? 2
                          : (c >> 4) == 14 ? 3
                          : (c >> 3) == 30 ? 4
                                           : 1;
        if (i + len > s.size())
            len = 1;
        char32_t cp = len == 1 ? c : c & (0x7F >> len);
        for (std::size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += len;
    }
    return out;
}

std::size_t char_len(std::string_view s) {
    return static_cast<std::size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string_view strip_trailing_newlines(std::string_view s) {
    while (!s.empty() && s.back() == '\n')
        s.remove_suffix(1);
    return s;
}

// Line `i` of a text cut at every "\n" (without it), for indexes that never go back: each
// call walks on from the line asked for last.
class LineCursor {
  public:
    explicit LineCursor(std::string_view text) : text_(text) {}
    std::string_view operator[](std::size_t i) {
        if (i < line_)
            line_ = start_ = 0;
        while (line_ < i && start_ <= text_.size()) {
            std::size_t nl = text_.find('\n', start_);
            start_ = nl == std::string_view::npos ? text_.size() + 1 : nl + 1;
            ++line_;
        }
        if (start_ > text_.size())
            return {};
        std::size_t nl = text_.find('\n', start_);
        return text_.substr(start_, nl == std::string_view::npos ? nl : nl - start_);
    }

  private:
    std::string_view text_;
    std::size_t line_ = 0, start_ = 0;
};

} // namespace

// JSON, TOML and Markdown are always styled and Python never is; any other language is styled only
// when an external formatter is known for it.
bool styles(Language language) {
    switch (language) {
    case Language::Json:
    case Language::Toml:
    case Language::Markdown:
        return true;
    case Language::Python:
        return false;
    default:
        return vor::format::external::external_tool(language, "x").has_value();
    }
}

std::vector<Diagnostic> drift_marks(std::string_view text, std::string_view formatted,
                                    std::string_view formatter,
                                    const vor::lint_limits::Deadline* deadline) {
    std::vector<Diagnostic> marks;
    // Trailing newlines are dropped from both texts, so a difference only in final newlines gives
    // no marks.
    std::string_view old_text = strip_trailing_newlines(text);
    std::string_view new_text = strip_trailing_newlines(formatted);
    if (old_text == new_text)
        return marks;
    auto runs = diff_lines(old_text, new_text, deadline);
    if (!runs)
        return marks; // the diff ran out of time: no marks rather than wrong ones

    // Used to clamp an insertion at the text's end onto the last line.
    const std::size_t old_count =
        static_cast<std::size_t>(std::count(old_text.begin(), old_text.end(), '\n')) + 1;
    LineCursor old_lines(old_text), new_lines(new_text);
    std::string tail =
        " (" + std::string(formatter) + " formatting \u2014 Format Document fixes it)";
    std::string differs = "style: formatting differs" + tail;
    std::string breaks = "style: line breaks differ here" + tail;

    auto mark = [&](std::size_t line, std::size_t start, std::size_t end, const std::string& msg) {
        // Columns in characters of the line.
        marks.push_back({line, vor::core::CharCount{start},
                         vor::core::CharCount{std::max(end, start + 1)}, Severity::Warning, msg});
    };
    auto whole_line = [&](std::size_t line) { mark(line, 0, char_len(old_lines[line]), differs); };
    // Marks of a run, in line order, until there are enough.
    auto full = [&] { return marks.size() >= max_style_marks; };

    // Deletions, and replacements that change the line count, mark each old line whole. An
    // insertion marks the old line at its position as a line-break difference. A one-for-one
    // replacement marks only the differing middle of each line.
    for (const DiffRun& run : *runs) {
        switch (run.kind) {
        case DiffRun::Kind::Equal:
            break;
        case DiffRun::Kind::Delete:
            for (std::size_t k = 0; k < run.old_count && !full(); ++k)
                whole_line(run.old_index + k);
            break;
        case DiffRun::Kind::Insert: {
            std::size_t line = std::min(run.old_index, old_count - 1);
            mark(line, 0, char_len(old_lines[line]), breaks);
            break;
        }
        case DiffRun::Kind::Replace:
            if (run.old_count != run.new_count) {
                for (std::size_t k = 0; k < run.old_count && !full(); ++k)
                    whole_line(run.old_index + k);
                break;
            }
            for (std::size_t k = 0; k < run.old_count && !full(); ++k) {
                std::u32string a = chars_of(old_lines[run.old_index + k]);
                std::u32string b = chars_of(new_lines[run.new_index + k]);
                std::size_t p = 0;
                while (p < a.size() && p < b.size() && a[p] == b[p])
                    ++p;
                // The common suffix stops short of the prefix, so at least one character stays
                // marked. For "x = 1" against "x  = 1", p is 2 and s stops at 2, so columns 2 to 3
                // mark the "=".
                std::size_t s = 0;
                while (a.size() - s > p + 1 && b.size() - s > p + 1 &&
                       a[a.size() - 1 - s] == b[b.size() - 1 - s])
                    ++s;
                mark(run.old_index + k, p, a.size() - s, differs);
            }
            break;
        }
        // full() bounds only the per-line loops, and an insertion adds its mark without it, so the
        // list is cut back here and the rest of the runs are skipped.
        if (marks.size() > max_style_marks - 1) {
            marks.resize(std::min(marks.size(), max_style_marks));
            break;
        }
    }
    return marks;
}

// None when the language isn't styled, when its display name is listed in styleOffLangs, or when
// neither the engine nor any formatter answered.
std::optional<std::vector<Diagnostic>> style_with(Language language, std::string_view file_name,
                                                  std::string_view text, const LintConfig& config) {
    if (!styles(language))
        return std::nullopt;
    std::string_view name = vor::core::language::display_name(language);
    for (const std::string& off : config.style_off_langs)
        if (off == name)
            return std::nullopt;

    // The job's time is that of its own work: an outside formatter's run is not counted (it
    // has limits of its own).
    using Clock = vor::lint_limits::Deadline::Clock;
    const Clock::time_point started = Clock::now();
    const vor::lint_limits::Deadline deadline;
    std::vector<Diagnostic> marks;
    bool engine_answered = false;
    if (auto findings = jsts::lint(language, text, config, &deadline)) {
        marks = std::move(*findings);
        engine_answered = true;
    }

    std::optional<std::string> formatted;
    std::string formatter;
    auto built_in = vor::format::format(language, text);
    // spent covers the engine and the built-in formatter but is taken before any external run, so
    // the diff gets the rest of the budget.
    Clock::duration spent = Clock::now() - started;
    if (built_in.ok()) {
        formatted = std::move(built_in->text);
        formatter = std::string(built_in->formatter);
    } else if (built_in.error().kind == vor::format::FormatError::Kind::Unsupported) {
        if (auto tool = vor::format::external::external_tool(language, file_name)) {
            auto out = vor::format::external::run_external(tool->program, tool->args, text);
            if (out.ok()) {
                formatted = std::move(out).value();
                formatter = tool->program;
            }
        }
    }

    if (!formatted && !engine_answered)
        return std::nullopt;
    if (formatted) {
        const vor::lint_limits::Deadline diff_deadline(vor::lint_limits::time_budget - spent);
        auto drift = drift_marks(text, *formatted, formatter, &diff_deadline);
        marks.insert(marks.end(), std::make_move_iterator(drift.begin()),
                     std::make_move_iterator(drift.end()));
    }
    // Engine marks come first, so the cap drops drift marks before any engine marks.
    if (marks.size() > max_style_marks)
        marks.resize(max_style_marks);
    return marks;
}

std::optional<std::vector<Diagnostic>> style(Language language, std::string_view file_name,
                                             std::string_view text) {
    return style_with(language, file_name, text, LintConfig::load());
}

} // namespace vor::diag
