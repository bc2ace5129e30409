#include <atomic>
#include <optional>

#include "vor_core/highlight.hpp"
#include "vor_syntax/diagnostics.hpp"
#include "vor_syntax/highlighter.hpp"
#include "vorpane_desktop/analyzers.hpp"
#include "vorpane_desktop/commands.hpp"
#include "vorpane_desktop/fileops.hpp"

namespace vorpane_desktop_lib {

AnalyzerTable& analyzers() {
    static AnalyzerTable table;
    return table;
}

namespace commands {

namespace {
constexpr const char* sample_name = "App.tsx";
constexpr const char* sample_text = "import { useMemo } from \"react\";\n"
                                    "\n"
                                    "export function total(files: File[]) {\n"
                                    "  return files.reduce((n, f) => n + f.size, 0);\n"
                                    "}\n";
} // namespace

Answer diagnostics(const std::string& path, const std::string& text) {
    auto doc = vor_core::document::Document::from_text(path, text);
    return vor_core::diagnostic::to_json(vor_syntax::diagnostics(doc));
}

Answer analyze(std::uint64_t id, const std::string& path, const std::string& text,
               bool with_diagnostics) {
    auto doc = vor_core::document::Document::from_text(path, text);
    vor_syntax::incremental::UpdateResult result;
    {
        AnalyzerTable& table = analyzers();
        std::lock_guard lock(table.mutex);
        auto it = table.entries.find(id);
        if (it != table.entries.end() && it->second.language != doc.language) {
            table.entries.erase(it);
            it = table.entries.end();
        }
        if (it == table.entries.end()) {
            if (auto analyzer = vor_syntax::incremental::IncrementalAnalyzer::create(doc.language))
                it = table.entries.emplace(id, AnalyzerEntry{doc.language, std::move(*analyzer)})
                         .first;
        }
        if (it != table.entries.end()) {
            try {
                // The analyzer sees the text exactly as sent; the plan uses the normalised one.
                result = it->second.analyzer.update(text);
            } catch (...) {
                // A failed update may leave the analyzer half-changed: forget it, so the tab
                // starts afresh next time, and answer a plain plan.
                table.entries.erase(it);
                result = {};
            }
        }
    }
    // The answer is written as JSON text straight from the document's lines and the analyzer's
    // styled lines, into one buffer of its exact size: for a long text, building the plan and a
    // JSON tree of it costs far more than the analysis itself. Its shape is the Analysis record's.
    const vor_core::highlight::PlainHighlighter plain;
    const vor_core::render::PlanJson plan(
        doc, result.highlighter ? static_cast<const vor_core::highlight::Highlighter&>(*result.highlighter)
                                : plain);
    const std::string diagnostics = vor::json::write_compact(vor_core::diagnostic::to_json(
        with_diagnostics ? result.diagnostics : std::vector<vor_core::diagnostic::Diagnostic>{}));
    static std::atomic<std::uint64_t> generations{0};
    const std::string tail = ",\"generation\":" + std::to_string(++generations) +
                             ",\"limited\":" + (vor_syntax::limits::within_size_limits(text) ? "false" : "true") + "}";
    constexpr std::string_view open = "{\"plan\":", middle = ",\"diagnostics\":";
    std::vector<std::uint8_t> bytes(open.size() + plan.size() + middle.size() + diagnostics.size() + tail.size());
    char* out = reinterpret_cast<char*>(bytes.data());
    out = std::copy(open.begin(), open.end(), out);
    out = plan.write(out);
    out = std::copy(middle.begin(), middle.end(), out);
    out = std::copy(diagnostics.begin(), diagnostics.end(), out);
    std::copy(tail.begin(), tail.end(), out);
    return vor::json::raw(std::move(bytes));
}

Answer analyze_drop(std::uint64_t id) {
    AnalyzerTable& table = analyzers();
    std::lock_guard lock(table.mutex);
    table.entries.erase(id);
    return Json(nullptr);
}

Answer core_info() {
    auto doc = vor_core::document::Document::from_text(sample_name, sample_text);
    CoreInfo info{"0.1.0", std::string(vor_core::language::display_name(doc.language)),
                  std::string(vor_core::display_name(doc.eol)),
                  std::string(vor_core::display_name(doc.encoding)), fileops::plan_for(doc)};
    return to_json(info);
}

} // namespace commands
} // namespace vorpane_desktop_lib
