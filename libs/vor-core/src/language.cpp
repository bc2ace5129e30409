/*
 * Maps file names to languages through one table whose row order is the Language enum's order, so
 * a row's index is cast straight to the enum and display names are read back by that same index.
 * The line-ending style is chosen by counting LF bytes and the CR bytes just before them.
 */
#include "vor_core/language.hpp"

#include <array>
#include <string>

namespace vor::core {
namespace language {
namespace {

struct Entry {
    std::string_view name;
    std::initializer_list<std::string_view> extensions;
};

// Built on the first call and kept for the process; the rows must stay in enum order and number
// exactly language_count, since from_extension, display_name and from_display_name all treat a
// row's index as its Language value.
const std::array<Entry, language_count>& table() {
    static const std::array<Entry, language_count> entries = {{
        {"TypeScript", {"ts", "mts", "cts"}},
        {"TypeScript React", {"tsx"}},
        {"JavaScript", {"js", "mjs", "cjs"}},
        {"JavaScript React", {"jsx"}},
        {"JSON", {"json", "jsonc"}},
        {"YAML", {"yaml", "yml"}},
        {"TOML", {"toml"}},
        {"CSS", {"css"}},
        {"SCSS", {"scss", "sass"}},
        {"Python", {"py", "pyi"}},
        {"C#", {"cs"}},
        {"Markdown", {"md", "mkd", "mdown", "markdown"}},
        {"HTML", {"html", "htm"}},
        {"XML", {"xml", "svg", "xhtml"}},
        {"Shell", {"sh", "bash", "zsh"}},
        {"Rust", {"rs"}},
        {"Go", {"go"}},
        {"SQL", {"sql"}},
        {"Java", {"java"}},
        {"C", {"c", "h"}},
        {"C++", {"cc", "hh", "cpp", "cxx", "c++", "hpp", "hxx"}},
        {"Plain Text", {}},
    }};
    return entries;
}

} // namespace

Language from_extension(std::string_view extension) {
    // The longest listed extension, "markdown", has 8 characters, so anything longer cannot match
    // and skips the scan.
    constexpr size_t longest = 8;
    if (extension.empty() || extension.size() > longest)
        return Language::PlainText;
    std::string lower(extension);
    // Only ASCII letters are lowered, so "CPP" matches "cpp" while every other byte must match
    // exactly.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    const auto& entries = table();
    for (size_t i = 0; i < entries.size(); ++i)
        for (auto ext : entries[i].extensions)
            if (ext == lower)
                return static_cast<Language>(i);
    return Language::PlainText;
}

Language from_path(std::string_view path) {
    size_t sep = path.find_last_of("/\\");
    std::string_view name = sep == std::string_view::npos ? path : path.substr(sep + 1);
    // The last dot of the final path component decides: "a.tar.gz" gives "gz", ".bashrc" gives
    // "bashrc", and a dot in a directory name is never seen.
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return Language::PlainText;
    return from_extension(name.substr(dot + 1));
}

std::string_view display_name(Language language) {
    // Precondition: the value is below language_count, as no bounds check is made.
    return table()[static_cast<size_t>(language)].name;
}

std::optional<Language> from_display_name(std::string_view name) {
    const auto& entries = table();
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].name == name)
            return static_cast<Language>(i);
    return std::nullopt;
}

} // namespace language

Eol detect_eol(std::string_view text) {
    size_t crlf = 0;
    size_t lf = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++lf;
            if (i > 0 && text[i - 1] == '\r')
                ++crlf;
        }
    }
    // CRLF wins only when CR LF endings outnumber bare LF ones: 3 LFs of which 2 follow a CR give
    // 1 < 2, so Crlf; a tie or an empty text gives Lf.
    return lf - crlf < crlf ? Eol::Crlf : Eol::Lf;
}

std::string_view display_name(Eol eol) {
    return eol == Eol::Crlf ? "CRLF" : "LF";
}

std::string_view display_name(Encoding encoding) {
    switch (encoding) {
    case Encoding::Utf8:
        return "UTF-8";
    case Encoding::Utf16Le:
        return "UTF-16 LE";
    case Encoding::Utf16Be:
        return "UTF-16 BE";
    case Encoding::Gbk:
        return "GBK";
    }
    // Reached only for a value outside the enum.
    return "UTF-8";
}

} // namespace vor::core
