// Highlighting and syntax analysis of every language, picked by the first byte: the whole-text
// highlighter and render plan, the syntax errors, and the incremental analyzer across an edit
// and back; both highlight a window of lines picked by the next bytes.
#include "fuzz.hpp"
#include "vor/json.hpp"
#include "vor_core/document.hpp"
#include "vor_core/render.hpp"
#include "vor_syntax/diagnostics.hpp"
#include "vor_syntax/highlighter.hpp"
#include "vor_syntax/incremental.hpp"

namespace {

// A file name whose extension gives `language` (Document picks its language from the path).
constexpr const char* names[vor::core::language::language_count] = {
    "a.ts",   "a.tsx", "a.js",   "a.jsx", "a.json", "a.yaml", "a.toml", "a.css",
    "a.scss", "a.py",  "a.cs",   "a.md",  "a.html", "a.xml",  "a.sh",   "a.rs",
    "a.go",   "a.sql", "a.java", "a.c",   "a.cpp",  "a.txt",
};

void whole(vor::core::Language language, const std::string& text,
           vor::core::render::LineWindow window) {
    auto doc = vor::core::document::Document::from_text(names[static_cast<int>(language)], text);
    if (auto h = vor::syntax::SyntaxHighlighter::for_document(doc))
        (void)vor::json::write_compact(
            vor::core::render::to_json(vor::core::render::RenderPlan::highlighted(doc, *h)));
    else
        (void)vor::core::render::RenderPlan::from_document(doc);
    (void)vor::syntax::diagnostics(doc);
    if (auto h = vor::syntax::SyntaxHighlighter::for_source(language, text, window))
        (void)vor::core::render::window_rows(text, vor::syntax::line_starts(text), window, *h);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vor::fuzz::Input in(data, size);
    auto language = static_cast<vor::core::Language>(in.pick(vor::core::language::language_count));
    const vor::core::render::LineWindow window{in.byte(), in.byte()};
    // One edit, applied after the first analysis: delete some bytes somewhere, insert others.
    std::size_t at = in.u16();
    std::size_t removed = in.byte() % 65;
    std::string inserted(in.piece(32));
    std::string before = in.text(65536); // deep and large trees from a few bytes
    std::string after = before;
    at %= after.size() + 1;
    after.replace(at, std::min(removed, after.size() - at), inserted);

    whole(language, before, window);
    if (auto analyzer = vor::syntax::incremental::IncrementalAnalyzer::create(language)) {
        (void)analyzer->update(before);
        (void)analyzer->update(after);
        if (auto h = analyzer->highlight(window))
            (void)vor::core::render::window_rows(analyzer->text(), analyzer->starts(), window, *h);
        (void)analyzer->update(before);
    }
    return 0;
}
