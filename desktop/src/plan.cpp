#include "vor_syntax/highlighter.hpp"
#include "vorpane_desktop/fileops.hpp"

namespace vorpane_desktop_lib::fileops {

// Highlighted with the language's grammar when it has one, plain spans otherwise.
vor_core::render::RenderPlan plan_for(const vor_core::document::Document& doc) {
    if (auto h = vor_syntax::SyntaxHighlighter::for_document(doc))
        return vor_core::render::RenderPlan::highlighted(doc, *h);
    return vor_core::render::RenderPlan::from_document(doc);
}

} // namespace vorpane_desktop_lib::fileops
