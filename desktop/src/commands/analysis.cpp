/*
 * Implements the analysis commands. analyze and analyze_rows wrap their requests into jobs for the
 * analysis worker, whose bodies, analyze_now and analyze_rows_now, lock the analyzer table, keep
 * one incremental analyzer per tab, and answer an Analysis or PlanRows as JSON. analyze_now
 * resolves an edited request against the held text, numbers the analysis, updates the tab's
 * analyzer, and then answers every row, the rows of a window, or only the changed rows of a window
 * the caller already holds. apply_utf16_edit turns the page's UTF-16 offsets into byte offsets.
 * The remaining commands are synchronous and do not touch the table.
 */
#include <algorithm>
#include <optional>
#include <stdexcept>

#include "vor_core/highlight.hpp"
#include "vor_core/utf8.hpp"
#include "vor_syntax/diagnostics.hpp"
#include "vor_syntax/highlighter.hpp"
#include "vorpane_desktop/analyzers.hpp"
#include "vorpane_desktop/commands.hpp"
#include "vorpane_desktop/fileops.hpp"
#include "vorpane_desktop/records.hpp"

namespace vor::desktop::commands {

namespace {

// core_info builds its answer from this fixed document, so the language, line endings and plan it
// reports come from this name and text.
constexpr const char* sample_name = "App.tsx";
constexpr const char* sample_text = "import { useMemo } from \"react\";\n"
                                    "\n"
                                    "export function total(files: File[]) {\n"
                                    "  return files.reduce((n, f) => n + f.size, 0);\n"
                                    "}\n";

using vor::core::render::LineWindow;

// Returns the syntax highlighter when there is one, or else a function-local static plain
// highlighter, so the returned reference outlives the call in both cases.
const vor::core::highlight::Highlighter&
or_plain(const std::optional<vor::syntax::SyntaxHighlighter>& h) {
    static const vor::core::highlight::PlainHighlighter plain;
    return h ? static_cast<const vor::core::highlight::Highlighter&>(*h) : plain;
}

// The record with every row of the text as its plan, the plan written as JSON text straight from
// the document's lines and the highlighter's runs into one buffer of its exact size: for a long
// text, building the plan and a JSON tree of it costs far more than the analysis itself.
Json whole_analysis(const std::string& path, std::string_view text,
                    const vor::core::highlight::Highlighter& h, const Analysis& rest) {
    const auto doc = vor::core::document::Document::from_text(path, text);
    const vor::core::render::PlanJson plan(doc, h);
    // The buffer gets exactly the size the plan reports before write fills it, so the JSON text is
    // not built in pieces.
    std::vector<std::uint8_t> bytes(plan.size());
    plan.write(reinterpret_cast<char*>(bytes.data()));
    Json record = to_json(rest);
    record["plan"] = vor::json::raw(std::move(bytes)); // in place: the key keeps its position
    return record;
}

// The rows of `window` among the `changed` lines of the analyzer's text, highlighted over those
// lines only; none when the highlight ran out of time.
std::optional<std::vector<vor::core::render::Row>>
changed_rows(const vor::syntax::incremental::IncrementalAnalyzer& analyzer,
             const std::vector<LineWindow>& changed, LineWindow window) {
    std::vector<LineWindow> wanted;
    for (const LineWindow& c : changed) {
        const std::uint64_t first = std::max(c.first, window.first);
        const std::uint64_t end = std::min(c.end(), window.end());
        if (first < end)
            wanted.push_back({first, end - first});
    }
    std::vector<vor::core::render::Row> rows;
    // No changed line inside the window gives an empty vector, not none, so the caller answers
    // with no rows instead of redrawing the window.
    if (wanted.empty())
        return rows;
    const vor::syntax::limits::Deadline deadline(vor::syntax::limits::worker_base_budget);
    // One highlight call covers the span from the first wanted window's start to the last one's
    // end. Lines between the wanted parts are highlighted too, but they are not emitted.
    const LineWindow covered{wanted.front().first, wanted.back().end() - wanted.front().first};
    const auto h = analyzer.highlight(covered, &deadline);
    // None makes analyze_now fall back to highlighting the whole window.
    if (!h)
        return std::nullopt;
    for (const LineWindow& w : wanted) {
        auto part = vor::core::render::window_rows(analyzer.text(), analyzer.starts(), w, *h);
        rows.insert(rows.end(), std::make_move_iterator(part.begin()),
                    std::make_move_iterator(part.end()));
    }
    return rows;
}

// The byte offset of UTF-16 offset `units` in `text`, walking on from byte `from_byte` at UTF-16
// offset `from_units`; none past the end or inside a surrogate pair.
std::optional<vor::core::ByteCount> byte_offset_of_utf16(std::string_view text,
                                                         vor::core::ByteCount from_byte,
                                                         vor::core::Utf16Count from_units,
                                                         vor::core::Utf16Count units) {
    std::size_t byte = from_byte.value();
    std::uint64_t at = from_units.value();
    while (at < units.value()) {
        if (byte >= text.size())
            return std::nullopt;
        const auto lead = static_cast<unsigned char>(text[byte]);
        // The lead byte gives the sequence length. The text is taken as valid UTF-8, so a
        // continuation byte is never read as a lead. A four-byte character counts as two UTF-16
        // units (a surrogate pair), and every other character as one.
        const std::size_t bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        at += bytes == 4 ? 2 : 1;
        byte += bytes;
    }
    // Overshooting the target means it fell inside a pair. For "a😀" and units 2, the walk stops at
    // 3, so the answer is none. A byte past the size means the last sequence was cut short.
    if (at != units.value() || byte > text.size())
        return std::nullopt;
    return vor::core::ByteCount{byte};
}

// The text `r` names: its own, or the held text of the tab's analysis `base` with the edit
// applied. Throws, changing nothing, when that text is not held or the edit does not fit it.
void resolve_edited_text(AnalyzerTable& table, AnalyzeRequest& r) {
    if (!r.edited)
        return;
    // The entry must exist, be at exactly generation `base`, and still hold its text, which it
    // does not for a text past the size limits.
    const auto it = table.entries.find(r.id);
    if (it == table.entries.end() || it->second.generation != r.edited->base ||
        !it->second.holds_text)
        throw std::runtime_error("no analysed text of generation " +
                                 std::to_string(r.edited->base) + " for tab " +
                                 std::to_string(r.id));
    // The edit is applied to a copy, so a failing edit leaves the analyzer's text unchanged, and
    // `r` changes only on success.
    std::string text = it->second.analyzer.text();
    if (auto error = apply_utf16_edit(text, r.edited->edit))
        throw std::runtime_error("edit of generation " + std::to_string(r.edited->base) +
                                 " does not fit its text: " + *error);
    r.text = std::move(text);
    // After the reset, the request reads like one that sent its whole text.
    r.edited.reset();
}

} // namespace

std::optional<std::string> apply_utf16_edit(std::string& text, const Utf16Edit& edit) {
    using vor::core::ByteCount;
    using vor::core::Utf16Count;
    // Checked first, so the walks below can assume that `to` is not before `from`.
    if (edit.to < edit.from)
        return "`from` " + std::to_string(edit.from.value()) + " is after `to` " +
               std::to_string(edit.to.value());
    const auto from = byte_offset_of_utf16(text, ByteCount{0}, Utf16Count{0}, edit.from);
    if (!from)
        return "`from` " + std::to_string(edit.from.value()) +
               " is past the end or inside a surrogate pair";
    // The walk to `to` starts from where the walk to `from` ended, so the text is walked only once
    // in all.
    const auto to = byte_offset_of_utf16(text, *from, edit.from, edit.to);
    if (!to)
        return "`to` " + std::to_string(edit.to.value()) +
               " is past the end or inside a surrogate pair";
    // The result's length is the units before `from`, plus the inserted units, plus the units
    // after `to`. For "abcd" with from 1, to 3 and insert "xyz", that is 1 + 3 + 1 = 5, which must
    // equal edit.length.
    const Utf16Count old_rest =
        vor::core::utf8::utf16_count(std::string_view(text).substr(to->value()));
    const Utf16Count length = edit.from + vor::core::utf8::utf16_count(edit.insert) + old_rest;
    if (length != edit.length)
        return "the result is " + std::to_string(length.value()) + " UTF-16 units long, not " +
               std::to_string(edit.length.value());
    text.replace(from->value(), (*to - *from).value(), edit.insert);
    return std::nullopt;
}

Json analyze_now(AnalyzeRequest& r) {
    const vor::core::Language language = vor::core::language::from_path(r.path);
    AnalyzerTable& table = analyzers();
    // The lock is held for the whole analysis, so analyze_rows_now and analysed_text see either
    // the old entry or the new one, never a half-updated one.
    std::lock_guard lock(table.mutex);
    // This runs before the generation is taken, so a rejected edit uses no generation number. Its
    // exception reaches analyze's handler as an error answer.
    resolve_edited_text(table, r);
    Analysis analysis;
    // The counter is shared by all tabs, so every analysis, even one without an analyzer, gets a
    // number larger than any given before.
    analysis.generation = ++table.generations;
    analysis.limited = !vor::syntax::limits::within_size_limits(r.text);
    const std::uint64_t total_lines = vor::core::document::line_count(r.text);

    auto it = table.entries.find(r.id);
    // A tab whose language changed loses its analyzer, because that analyzer's tree came from
    // another grammar.
    if (it != table.entries.end() && it->second.language != language) {
        table.entries.erase(it);
        it = table.entries.end();
    }
    if (it == table.entries.end()) {
        // When create gives nothing (a language without a grammar), the tab gets no entry and its
        // answer is plain.
        if (auto analyzer = vor::syntax::incremental::IncrementalAnalyzer::create(language))
            it = table.entries.emplace(r.id, AnalyzerEntry{language, std::move(*analyzer)}).first;
    }
    // The generation whose rows the caller may hold, while the analyzer still has its tree.
    std::optional<std::uint64_t> held;
    // After a plain answer, the caller's rows are not that generation's colours, so no `since`
    // shortcut is allowed for it.
    if (it != table.entries.end() && !it->second.answered_plain)
        held = it->second.generation;
    vor::syntax::incremental::UpdateResult result;
    if (it != table.entries.end()) {
        try {
            // The analyzer sees the text exactly as sent; the plan counts lines as a document does.
            result = it->second.analyzer.update(r.text);
            it->second.generation = analysis.generation;
            it->second.total_lines = total_lines;
            // A text past the size limits is not kept as held, so analysed_text and edited
            // requests refuse it.
            it->second.holds_text = !analysis.limited;
            it->second.answered_plain = false;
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
    // Set only when the update reports a parse. Every path below that finds it null draws plain
    // rows.
    const vor::syntax::incremental::IncrementalAnalyzer* analyzer =
        result.parsed ? &it->second.analyzer : nullptr;

    if (!r.window) {
        std::optional<vor::syntax::SyntaxHighlighter> h;
        if (analyzer) {
            // The whole-text time budget grows with the size of the text.
            const vor::syntax::limits::Deadline deadline(
                vor::syntax::limits::worker_time_budget(r.text.size()));
            h = analyzer->highlight({0, UINT64_MAX}, &deadline);
            // Recorded so that the next analysis of this tab does not trust the rows the caller
            // holds.
            it->second.answered_plain = !h;
        }
        return whole_analysis(r.path, r.text, or_plain(h), analysis);
    }
    analysis.plan.total_lines = total_lines;
    // A limited text answers a window with its line count and no rows.
    if (analysis.limited)
        return to_json(analysis);
    // The shortcut needs the caller's `since` to be the generation this update replaced, and the
    // update to have reported which lines changed.
    if (analyzer && r.since && r.since == held && result.changed) {
        if (auto rows = changed_rows(*analyzer, *result.changed, *r.window)) {
            analysis.plan.rows = std::move(*rows);
            analysis.since = r.since;
            return to_json(analysis);
        }
    }
    std::optional<vor::syntax::SyntaxHighlighter> h;
    if (analyzer) {
        const vor::syntax::limits::Deadline deadline(vor::syntax::limits::worker_base_budget);
        h = analyzer->highlight(*r.window, &deadline);
        it->second.answered_plain = !h;
    }
    // Without an analyzer, line starts are computed from the text, so plain rows can still be cut.
    analysis.plan.rows = vor::core::render::window_rows(
        r.text, analyzer ? analyzer->starts() : vor::syntax::line_starts(r.text), *r.window,
        or_plain(h));
    return to_json(analysis);
}

Json analyze_rows_now(std::uint64_t id, std::uint64_t generation, LineWindow window) {
    AnalyzerTable& table = analyzers();
    std::lock_guard lock(table.mutex);
    auto it = table.entries.find(id);
    // Null when the tab was dropped or analysed again since, because the rows would belong to
    // another text.
    if (it == table.entries.end() || it->second.generation != generation)
        return nullptr;
    const auto& analyzer = it->second.analyzer;
    const vor::syntax::limits::Deadline deadline(vor::syntax::limits::worker_base_budget);
    auto h = analyzer.highlight(window, &deadline);
    if (!h)
        return nullptr;
    // Rows are cut from the analyzer's own text, which is the text of `generation` because the
    // check above passed.
    return to_json(
        PlanRows{it->second.total_lines,
                 vor::core::render::window_rows(analyzer.text(), analyzer.starts(), window, *h),
                 generation});
}

std::optional<std::string> analysed_text(std::uint64_t id, std::uint64_t generation) {
    AnalyzerTable& table = analyzers();
    std::lock_guard lock(table.mutex);
    auto it = table.entries.find(id);
    if (it == table.entries.end() || it->second.generation != generation || !it->second.holds_text)
        return std::nullopt;
    // The copy is made while the lock is held, so a concurrent analysis cannot change the text
    // during the copy.
    return it->second.analyzer.text();
}

void analyze(AnalyzeRequest request, AnswerFn answer) {
    const std::uint64_t tab = request.id;
    // The request and answer are shared by both callbacks. The worker either pops a job and runs
    // it or takes it out as stale, so exactly one of the two answers.
    auto shared = std::make_shared<std::pair<AnalyzeRequest, AnswerFn>>(std::move(request),
                                                                        std::move(answer));
    analysis_worker().post(AnalysisJob{AnalysisJob::Kind::Analyze, tab,
                                       [shared] {
                                           // An exception becomes an error text beginning "analyze
                                           // failed: ", and this includes resolve_edited_text's
                                           // rejections.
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
    // Same pattern as analyze: one shared answer, given by either the run or the stale callback.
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

// Answers null at once, while the removal happens later on the worker. A Drop job is never taken
// out as stale, so its empty stale callback is never needed.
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

// Runs synchronously on the caller's thread, from a fresh document, without the analyzer table.
Answer diagnostics(const std::string& path, const std::string& text) {
    auto doc = vor::core::document::Document::from_text(path, text);
    return vor::core::diagnostic::to_json(vor::syntax::diagnostics(doc));
}

Answer core_info() {
    auto doc = vor::core::document::Document::from_text(sample_name, sample_text);
    // The version is a fixed literal. The language, line endings and encoding are the ones the
    // core detects for the sample document.
    CoreInfo info{"0.1.0", std::string(vor::core::language::display_name(doc.language)),
                  std::string(vor::core::display_name(doc.eol)),
                  std::string(vor::core::display_name(doc.encoding)), fileops::plan_for(doc)};
    return to_json(info);
}

} // namespace vor::desktop::commands
