/*
 * Sends a language to its built-in formatter (JSON, TOML or Markdown) and tags the result with
 * that formatter's label. Other languages get Unsupported, so the caller can try the next option.
 * A formatter's error text becomes a Failed error.
 */
#include "vor_format/format.hpp"

#include "vor_format/json.hpp"
#include "vor_format/markdown.hpp"
#include "vor_format/toml.hpp"

namespace vor::format {

vor::Result<Formatted, FormatError> format(vor::core::Language language, std::string_view text) {
    using vor::core::Language;
    // Starts as an empty result so that each case can assign into it.
    vor::Result<std::string> out = std::string();
    std::string_view label;
    switch (language) {
    case Language::Json:
        out = json::format(text);
        label = "json";
        break;
    case Language::Toml:
        out = toml::format(text);
        label = toml::label;
        break;
    case Language::Markdown:
        out = markdown::format(text);
        label = "markdown";
        break;
    default:
        return vor::Err{FormatError::unsupported()};
    }
    if (!out)
        return vor::Err{FormatError::failed(out.error())};
    return Formatted{std::move(out).value(), label};
}

} // namespace vor::format
