/*
 * Builds render plans: a whole-document plan coloured by the language's grammar when it has one,
 * and a window plan that counts every line but cuts rows only up to the window's end, leaving rows
 * empty past the syntax size limits.
 */
#include "vor_core/highlight.hpp"
#include "vor_syntax/highlighter.hpp"
#include "vor_syntax/limits.hpp"
#include "vorpane_desktop/fileops.hpp"

namespace vor::desktop::fileops {

// Highlighted with the language's grammar when it has one, plain spans otherwise.
vor::core::render::RenderPlan plan_for(const vor::core::document::Document& doc) {
    if (auto h = vor::syntax::SyntaxHighlighter::for_document(doc))
        return vor::core::render::RenderPlan::highlighted(doc, *h);
    return vor::core::render::RenderPlan::from_document(doc);
}

vor::core::render::RenderPlan window_plan(vor::core::Language language, std::string_view text,
                                          vor::core::render::LineWindow window) {
    vor::core::render::RenderPlan plan;
    plan.total_lines = vor::core::document::line_count(text);
    if (!vor::syntax::limits::within_size_limits(text))
        return plan;
    // Only the lines up to the window's end are cut into rows.
    std::size_t cut = 0;
    // Finds the byte just past the window's last line, stopping early if the text runs out; e.g. a
    // window ending at 3 over "a\nb\nc\nd" leaves cut at 6.
    for (std::uint64_t line = 0; line < window.end() && cut < text.size(); ++line) {
        const std::size_t nl = text.find('\n', cut);
        cut = nl == std::string_view::npos ? text.size() : nl + 1;
    }
    const auto starts = vor::syntax::line_starts(text.substr(0, cut));
    // Given the whole text and the window; when none is made, the rows fall back to plain spans.
    const auto highlighter = vor::syntax::SyntaxHighlighter::for_source(language, text, window);
    const vor::core::highlight::PlainHighlighter plain;
    plan.rows = vor::core::render::window_rows(
        text.substr(0, cut), starts, window,
        highlighter ? static_cast<const vor::core::highlight::Highlighter&>(*highlighter) : plain);
    return plan;
}

} // namespace vor::desktop::fileops
