#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "vor_core/render.hpp"

namespace vor_core::highlight {

// Gives the styled pieces of one line; called once per line, in line order, read-only.
class Highlighter {
public:
    virtual ~Highlighter() = default;
    virtual std::vector<render::Span> line_spans(std::uint64_t line, std::string_view text) const = 0;
};

// One plain span per line.
class PlainHighlighter final : public Highlighter {
public:
    std::vector<render::Span> line_spans(std::uint64_t line, std::string_view text) const override;
};

} // namespace vor_core::highlight
