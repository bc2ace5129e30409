#pragma once
// The render plan: for every line of a document, its styled pieces. Only roles cross to the
// front end; the theme decides how a role looks.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vor/json.hpp"

namespace vor_core::document {
struct Document;
}
namespace vor_core::highlight {
class Highlighter;
}

namespace vor_core::render {

enum class StyleRole : std::uint8_t {
    Plain = 0,
    Keyword,
    Type,
    Function,
    String,
    Number,
    Comment,
    Attribute,
    Punctuation,
};

std::string_view role_name(StyleRole role);

struct Span {
    std::string text;
    StyleRole role = StyleRole::Plain;
    bool operator==(const Span&) const = default;
};

struct Row {
    std::uint64_t line = 0;
    std::vector<Span> spans;
    bool operator==(const Row&) const = default;
};

struct RenderPlan {
    std::uint64_t total_lines = 0;
    std::vector<Row> rows;

    static RenderPlan highlighted(const document::Document& doc, const highlight::Highlighter& h);
    static RenderPlan from_document(const document::Document& doc);
    bool operator==(const RenderPlan&) const = default;
};

vor::json::Json to_json(const Span& span);
vor::json::Json to_json(const Row& row);
vor::json::Json to_json(const RenderPlan& plan);

} // namespace vor_core::render
