#include "vor_diag/style.hpp"

#include <algorithm>
#include <string>

#include "vor_diag/jsts.hpp"
#include "vor_diag/line_diff.hpp"
#include "vor_format/external.hpp"
#include "vor_format/format.hpp"

namespace vor_diag {

namespace {

using vor_core::diagnostic::Severity;

// Unicode scalar values of a line, decoded leniently (a stray byte counts as one character).
std::u32string chars_of(std::string_view s) {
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

std::vector<std::string_view> split_lines(std::string_view s) {
    std::vector<std::string_view> lines;
    for (std::string_view line : split_keeping_newlines(s)) {
        if (!line.empty() && line.back() == '\n')
            line.remove_suffix(1);
        lines.push_back(line);
    }
    return lines;
}

} // namespace

bool styles(Language language) {
    switch (language) {
    case Language::Json:
    case Language::Toml:
    case Language::Markdown:
        return true;
    case Language::Python:
        return false;
    default:
        return vor_format::external::external_tool(language, "x").has_value();
    }
}

std::vector<Diagnostic> drift_marks(std::string_view text, std::string_view formatted,
                                    std::string_view formatter) {
    std::vector<Diagnostic> marks;
    std::string_view old_text = strip_trailing_newlines(text);
    std::string_view new_text = strip_trailing_newlines(formatted);
    if (old_text == new_text)
        return marks;

    auto old_lines = split_lines(old_text);
    auto new_lines = split_lines(new_text);
    std::string tail =
        " (" + std::string(formatter) + " formatting \u2014 Format Document fixes it)";
    std::string differs = "style: formatting differs" + tail;
    std::string breaks = "style: line breaks differ here" + tail;

    auto mark = [&](std::size_t line, std::size_t start, std::size_t end, const std::string& msg) {
        // Columns in characters of the line.
        marks.push_back({line, vor_core::CharCount{start},
                         vor_core::CharCount{std::max(end, start + 1)}, Severity::Warning, msg});
    };
    auto whole_line = [&](std::size_t line) { mark(line, 0, char_len(old_lines[line]), differs); };

    for (const DiffRun& run : diff_lines(old_text, new_text)) {
        switch (run.kind) {
        case DiffRun::Kind::Equal:
            break;
        case DiffRun::Kind::Delete:
            for (std::size_t k = 0; k < run.old_count; ++k)
                whole_line(run.old_index + k);
            break;
        case DiffRun::Kind::Insert: {
            std::size_t line = std::min(run.old_index, old_lines.size() - 1);
            mark(line, 0, char_len(old_lines[line]), breaks);
            break;
        }
        case DiffRun::Kind::Replace:
            if (run.old_count != run.new_count) {
                for (std::size_t k = 0; k < run.old_count; ++k)
                    whole_line(run.old_index + k);
                break;
            }
            for (std::size_t k = 0; k < run.old_count; ++k) {
                std::u32string a = chars_of(old_lines[run.old_index + k]);
                std::u32string b = chars_of(new_lines[run.new_index + k]);
                std::size_t p = 0;
                while (p < a.size() && p < b.size() && a[p] == b[p])
                    ++p;
                std::size_t s = 0;
                while (a.size() - s > p + 1 && b.size() - s > p + 1 &&
                       a[a.size() - 1 - s] == b[b.size() - 1 - s])
                    ++s;
                mark(run.old_index + k, p, a.size() - s, differs);
            }
            break;
        }
        if (marks.size() > max_style_marks - 1) {
            marks.resize(std::min(marks.size(), max_style_marks));
            break;
        }
    }
    return marks;
}

std::optional<std::vector<Diagnostic>> style_with(Language language, std::string_view file_name,
                                                  std::string_view text, const LintConfig& config) {
    if (!styles(language))
        return std::nullopt;
    std::string_view name = vor_core::language::display_name(language);
    for (const std::string& off : config.style_off_langs)
        if (off == name)
            return std::nullopt;

    std::vector<Diagnostic> marks;
    bool engine_answered = false;
    if (auto findings = jsts::lint(language, text, config)) {
        marks = std::move(*findings);
        engine_answered = true;
    }

    std::optional<std::string> formatted;
    std::string formatter;
    auto built_in = vor_format::format(language, text);
    if (built_in.ok()) {
        formatted = std::move(built_in->text);
        formatter = std::string(built_in->formatter);
    } else if (built_in.error().kind == vor_format::FormatError::Kind::Unsupported) {
        if (auto tool = vor_format::external::external_tool(language, file_name)) {
            auto out = vor_format::external::run_external(tool->program, tool->args, text);
            if (out.ok()) {
                formatted = std::move(out).value();
                formatter = tool->program;
            }
        }
    }

    if (!formatted && !engine_answered)
        return std::nullopt;
    if (formatted) {
        auto drift = drift_marks(text, *formatted, formatter);
        marks.insert(marks.end(), std::make_move_iterator(drift.begin()),
                     std::make_move_iterator(drift.end()));
    }
    if (marks.size() > max_style_marks)
        marks.resize(max_style_marks);
    return marks;
}

std::optional<std::vector<Diagnostic>> style(Language language, std::string_view file_name,
                                             std::string_view text) {
    return style_with(language, file_name, text, LintConfig::load());
}

} // namespace vor_diag
