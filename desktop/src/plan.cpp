#include "vor_core/highlight.hpp"
#include "vor_syntax/highlighter.hpp"
#include "vor_syntax/limits.hpp"
#include "vorpane_desktop/fileops.hpp"

namespace vorpane_desktop_lib::fileops {

// Highlighted with the language's grammar when it has one, plain spans otherwise.
vor_core::render::RenderPlan plan_for(const vor_core::document::Document& doc) {
    if (auto h = vor_syntax::SyntaxHighlighter::for_document(doc))
        return vor_core::render::RenderPlan::highlighted(doc, *h);
    return vor_core::render::RenderPlan::from_document(doc);
}

vor_core::render::RenderPlan window_plan(vor_core::Language language, std::string_view text,
                                         vor_core::render::LineWindow window) {
    vor_core::render::RenderPlan plan;
    plan.total_lines = vor_core::document::line_count(text);
    if (!vor_syntax::limits::within_size_limits(text))
        return plan;
    // Only the lines up to the window's end are cut into rows.
    std::size_t cut = 0;
    for (std::uint64_t line = 0; line < window.end() && cut < text.size(); ++line) {
        const std::size_t nl = text.find('\n', cut);
        cut = nl == std::string_view::npos ? text.size() : nl + 1;
    }
    const auto starts = vor_syntax::line_starts(text.substr(0, cut));
    const auto highlighter = vor_syntax::SyntaxHighlighter::for_source(language, text, window);
    const vor_core::highlight::PlainHighlighter plain;
    plan.rows = vor_core::render::window_rows(
        text.substr(0, cut), starts, window,
        highlighter ? static_cast<const vor_core::highlight::Highlighter&>(*highlighter) : plain);
    return plan;
}

} // namespace vorpane_desktop_lib::fileops
