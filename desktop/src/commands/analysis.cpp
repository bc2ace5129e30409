#include <algorithm>
#include <optional>

#include "vor_core/highlight.hpp"
#include "vor_syntax/diagnostics.hpp"
#include "vor_syntax/highlighter.hpp"
#include "vorpane_desktop/analyzers.hpp"
#include "vorpane_desktop/commands.hpp"
#include "vorpane_desktop/fileops.hpp"
#include "vorpane_desktop/records.hpp"

namespace vorpane_desktop_lib::commands {

namespace {

constexpr const char* sample_name = "App.tsx";
constexpr const char* sample_text = "import { useMemo } from \"react\";\n"
                                    "\n"
                                    "export function total(files: File[]) {\n"
                                    "  return files.reduce((n, f) => n + f.size, 0);\n"
                                    "}\n";

using vor_core::render::LineWindow;

const vor_core::highlight::Highlighter&
or_plain(const std::optional<vor_syntax::SyntaxHighlighter>& h) {
    static const vor_core::highlight::PlainHighlighter plain;
    return h ? static_cast<const vor_core::highlight::Highlighter&>(*h) : plain;
}

// The record with every row of the text as its plan, the plan written as JSON text straight from
// the document's lines and the highlighter's runs into one buffer of its exact size: for a long
// text, building the plan and a JSON tree of it costs far more than the analysis itself.
Json whole_analysis(const std::string& path, std::string_view text,
                    const vor_core::highlight::Highlighter& h, const Analysis& rest) {
    const auto doc = vor_core::document::Document::from_text(path, text);
    const vor_core::render::PlanJson plan(doc, h);
    std::vector<std::uint8_t> bytes(plan.size());
    plan.write(reinterpret_cast<char*>(bytes.data()));
    Json record = to_json(rest);
    record["plan"] = vor::json::raw(std::move(bytes)); // in place: the key keeps its position
    return record;
}

} // namespace

Json analyze_now(AnalyzeRequest& r) {
    const vor_core::Language language = vor_core::language::from_path(r.path);
    AnalyzerTable& table = analyzers();
    std::lock_guard lock(table.mutex);
    Analysis analysis;
    analysis.generation = ++table.generations;
    analysis.limited = !vor_syntax::limits::within_size_limits(r.text);
    const std::uint64_t total_lines = vor_core::document::line_count(r.text);

    auto it = table.entries.find(r.id);
    if (it != table.entries.end() && it->second.language != language) {
        table.entries.erase(it);
        it = table.entries.end();
    }
    if (it == table.entries.end()) {
        if (auto analyzer = vor_syntax::incremental::IncrementalAnalyzer::create(language))
            it = table.entries.emplace(r.id, AnalyzerEntry{language, std::move(*analyzer)}).first;
    }
    vor_syntax::incremental::UpdateResult result;
    if (it != table.entries.end()) {
        try {
            // The analyzer sees the text exactly as sent; the plan counts lines as a document does.
            result = it->second.analyzer.update(r.text);
            it->second.generation = analysis.generation;
            it->second.total_lines = total_lines;
            it->second.holds_text = !analysis.limited;
        } catch (...) {
            // A failed update may leave the analyzer half-changed: forget it, so the tab starts
            // afresh next time, and answer a plain plan.
            table.entries.erase(it);
            it = table.entries.end();
            result = {};
        }
    }
    if (r.with_diagnostics)
        analysis.diagnostics = std::move(result.diagnostics);
    const vor_syntax::incremental::IncrementalAnalyzer* analyzer =
        result.parsed ? &it->second.analyzer : nullptr;

    if (!r.window) {
        std::optional<vor_syntax::SyntaxHighlighter> h;
        if (analyzer) {
            const vor_syntax::limits::Deadline deadline(
                vor_syntax::limits::worker_time_budget(r.text.size()));
            h = analyzer->highlight({0, UINT64_MAX}, &deadline);
        }
        return whole_analysis(r.path, r.text, or_plain(h), analysis);
    }
    analysis.plan.total_lines = total_lines;
    if (!analysis.limited) {
        std::optional<vor_syntax::SyntaxHighlighter> h;
        if (analyzer) {
            const vor_syntax::limits::Deadline deadline(vor_syntax::limits::worker_base_budget);
            h = analyzer->highlight(*r.window, &deadline);
        }
        analysis.plan.rows = vor_core::render::window_rows(
            r.text, analyzer ? analyzer->starts() : vor_syntax::line_starts(r.text), *r.window,
            or_plain(h));
    }
    return to_json(analysis);
}

Json analyze_rows_now(std::uint64_t id, std::uint64_t generation, LineWindow window) {
    AnalyzerTable& table = analyzers();
    std::lock_guard lock(table.mutex);
    auto it = table.entries.find(id);
    if (it == table.entries.end() || it->second.generation != generation)
        return nullptr;
    const auto& analyzer = it->second.analyzer;
    const vor_syntax::limits::Deadline deadline(vor_syntax::limits::worker_base_budget);
    auto h = analyzer.highlight(window, &deadline);
    if (!h)
        return nullptr;
    return to_json(PlanRows{
        it->second.total_lines,
        vor_core::render::window_rows(analyzer.text(), analyzer.starts(), window, *h), generation});
}

std::optional<std::string> analysed_text(std::uint64_t id, std::uint64_t generation) {
    AnalyzerTable& table = analyzers();
    std::lock_guard lock(table.mutex);
    auto it = table.entries.find(id);
    if (it == table.entries.end() || it->second.generation != generation || !it->second.holds_text)
        return std::nullopt;
    return it->second.analyzer.text();
}

void analyze(AnalyzeRequest request, AnswerFn answer) {
    const std::uint64_t tab = request.id;
    auto shared = std::make_shared<std::pair<AnalyzeRequest, AnswerFn>>(std::move(request),
                                                                        std::move(answer));
    analysis_worker().post(AnalysisJob{AnalysisJob::Kind::Analyze, tab,
                                       [shared] {
                                           Answer a = Json(nullptr);
                                           try {
                                               a = analyze_now(shared->first);
                                           } catch (const std::exception& e) {
                                               a = vor::err(std::string("analyze failed: ") +
                                                            e.what());
                                           }
                                           shared->second(std::move(a));
                                       },
                                       [shared] { shared->second(Json(nullptr)); }});
}

void analyze_rows(std::uint64_t id, std::uint64_t generation, LineWindow window, AnswerFn answer) {
    auto shared = std::make_shared<AnswerFn>(std::move(answer));
    analysis_worker().post(AnalysisJob{AnalysisJob::Kind::Rows, id,
                                       [shared, id, generation, window] {
                                           Answer a = Json(nullptr);
                                           try {
                                               a = analyze_rows_now(id, generation, window);
                                           } catch (const std::exception& e) {
                                               a = vor::err(std::string("analyze_rows failed: ") +
                                                            e.what());
                                           }
                                           (*shared)(std::move(a));
                                       },
                                       [shared] { (*shared)(Json(nullptr)); }});
}

Answer analyze_drop(std::uint64_t id) {
    // After the tab's jobs that came before it.
    analysis_worker().post(AnalysisJob{AnalysisJob::Kind::Drop,
                                       id,
                                       [id] {
                                           AnalyzerTable& table = analyzers();
                                           std::lock_guard lock(table.mutex);
                                           table.entries.erase(id);
                                       },
                                       {}});
    return Json(nullptr);
}

Answer diagnostics(const std::string& path, const std::string& text) {
    auto doc = vor_core::document::Document::from_text(path, text);
    return vor_core::diagnostic::to_json(vor_syntax::diagnostics(doc));
}

Answer core_info() {
    auto doc = vor_core::document::Document::from_text(sample_name, sample_text);
    CoreInfo info{"0.1.0", std::string(vor_core::language::display_name(doc.language)),
                  std::string(vor_core::display_name(doc.eol)),
                  std::string(vor_core::display_name(doc.encoding)), fileops::plan_for(doc)};
    return to_json(info);
}

} // namespace vorpane_desktop_lib::commands
