#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "vor_core/render.hpp"

namespace vor::core::highlight {

// Gives the styled pieces of one line; called once per line, in line order, read-only.
class Highlighter {
  public:
    virtual ~Highlighter() = default;
    virtual std::vector<render::Span> line_spans(std::uint64_t line,
                                                 std::string_view text) const = 0;
    // The same spans as byte lengths over `text`, replacing the contents of `out`.
    virtual void line_runs(std::uint64_t line, std::string_view text,
                           std::vector<render::Run>& out) const;
};

// One plain span per line.
class PlainHighlighter final : public Highlighter {
  public:
    std::vector<render::Span> line_spans(std::uint64_t line, std::string_view text) const override;
    void line_runs(std::uint64_t line, std::string_view text,
                   std::vector<render::Run>& out) const override;
};

} // namespace vor::core::highlight
