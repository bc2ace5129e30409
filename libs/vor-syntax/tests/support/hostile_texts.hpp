#pragma once
// Builders of hostile texts (deep nesting, floods of one construct) for the tests and the
// benchmark of the syntax budgets.
#include <cstddef>
#include <string>
#include <string_view>

namespace vor::test {

// `unit` `times` times over.
inline std::string repeat(std::string_view unit, std::size_t times) {
    std::string out;
    out.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += unit;
    return out;
}

// `prefix`, `open` n times, `middle`, `close` n times, then `suffix`.
inline std::string nest(std::string_view prefix, std::string_view open, std::string_view middle,
                        std::string_view close, std::size_t n, std::string_view suffix = "\n") {
    return std::string(prefix) + repeat(open, n) + std::string(middle) + repeat(close, n) +
           std::string(suffix);
}

// `line` on n lines, each indented `step` blanks further than the last.
inline std::string indented(std::string_view line, std::size_t n, std::size_t step = 1) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += std::string(i * step, ' ') + std::string(line) + "\n";
    return out;
}

} // namespace vor::test
