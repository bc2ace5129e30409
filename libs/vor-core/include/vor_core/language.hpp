#pragma once
// The language of a document (from its file name), its line-ending style (from its text) and
// its encoding. Display names are the vocabulary shared with the front end.
#include <cstdint>
#include <optional>
#include <string_view>

namespace vor::core {

namespace language {

// The numeric values are fixed: they serve as bit numbers in per-feature language sets.
enum class Language : std::uint8_t {
    TypeScript = 0,
    TypeScriptReact,
    JavaScript,
    JavaScriptReact,
    Json,
    Yaml,
    Toml,
    Css,
    Scss,
    Python,
    CSharp,
    Markdown,
    Html,
    Xml,
    Shell,
    Rust,
    Go,
    Sql,
    Java,
    C,
    Cpp,
    PlainText,
};

inline constexpr int language_count = 22;

Language from_extension(std::string_view extension);
Language from_path(std::string_view path);
std::string_view display_name(Language language);
// The language whose display name is exactly `name`.
std::optional<Language> from_display_name(std::string_view name);

constexpr std::uint32_t bit(Language language) {
    return 1u << static_cast<unsigned>(language);
}

} // namespace language

using language::Language;

enum class Eol : std::uint8_t { Lf = 0, Crlf = 1 };

Eol detect_eol(std::string_view text);
std::string_view display_name(Eol eol);

enum class Encoding : std::uint8_t { Utf8 = 0, Utf16Le, Utf16Be, Gbk };

std::string_view display_name(Encoding encoding);

} // namespace vor::core
