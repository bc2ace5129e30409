#pragma once
// Formatting a document's text: the built-in formatters picked by language, and the tidy
// fallback for languages that have no formatter at all. Pure functions of their input.
#include <string>
#include <string_view>

#include "vor/result.hpp"
#include "vor_core/language.hpp"

namespace vor::format {

struct Formatted {
    std::string text;
    // "json", "markdown" or the TOML formatter's label; a static string.
    std::string_view formatter;
};

struct FormatError {
    enum class Kind {
        Unsupported, // no built-in formatter for the language: try the next one
        Failed,      // the formatter rejected the text; `message` says why
    };
    Kind kind = Kind::Unsupported;
    std::string message;

    static FormatError unsupported() { return {Kind::Unsupported, {}}; }
    static FormatError failed(std::string message) { return {Kind::Failed, std::move(message)}; }
};

// Formats with the built-in formatter of `language` (JSON, TOML, Markdown), the text exactly
// as given.
vor::Result<Formatted, FormatError> format(vor::core::Language language, std::string_view text);

// Removes trailing white space (Unicode White_Space, "\r" included) from every line, keeps
// blank lines inside the text, drops those at its end and ends it with exactly one "\n".
std::string tidy(std::string_view text);

} // namespace vor::format
