#include "vorpane_desktop/fileops.hpp"

namespace vorpane_desktop_lib::fileops {

// The plan every file command answers with.
vor_core::render::RenderPlan plan_for(const vor_core::document::Document& doc) {
    return vor_core::render::RenderPlan::from_document(doc);
}

} // namespace vorpane_desktop_lib::fileops
