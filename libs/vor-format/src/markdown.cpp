#include "vor_format/markdown.hpp"

#include <cstdlib>
#include <memory>

#include <cmark.h>

namespace vor_format::markdown {

vor::Result<std::string> format(std::string_view text) {
    std::unique_ptr<cmark_node, void (*)(cmark_node*)> doc(
        cmark_parse_document(text.data(), text.size(), CMARK_OPT_DEFAULT), cmark_node_free);
    if (!doc)
        return vor::err("could not parse the Markdown document");
    std::unique_ptr<char, void (*)(void*)> rendered(
        cmark_render_commonmark(doc.get(), CMARK_OPT_DEFAULT, 0), std::free);
    if (!rendered)
        return vor::err("could not render the Markdown document");
    return std::string(rendered.get());
}

} // namespace vor_format::markdown
