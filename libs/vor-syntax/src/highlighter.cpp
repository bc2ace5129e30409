/*
 * Parses a source text with tree-sitter and turns the highlight captures of its query into
 * per-line style ranges in character columns, then serves those ranges as text spans or
 * byte-length runs. for_source limits the work to a window of lines and a deadline.
 * highlight_events walks the captures as start, end and source events, and a role stack keeps the
 * innermost highlight. RangeSink splits each styled byte slice into per-line column ranges.
 * line_spans and line_runs later read the stored ranges of one line.
 */
#include "vor_syntax/highlighter.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

#include "vor_core/utf8.hpp"
#include "vor_syntax/grammar.hpp"
#include "vor_syntax/limits.hpp"
#include "vor_syntax/roles.hpp"

namespace vor::syntax {

namespace {

using ParserPtr = std::unique_ptr<TSParser, decltype(&ts_parser_delete)>;
using TreePtr = std::unique_ptr<TSTree, decltype(&ts_tree_delete)>;

// Counts UTF-8 characters in bytes [from, to) by counting every byte that is not a continuation
// byte (10xxxxxx); for example "é" (0xC3 0xA9) counts as 1.
std::size_t chars_in(std::string_view text, std::size_t from, std::size_t to) {
    std::size_t n = 0;
    for (std::size_t i = from; i < to; ++i)
        n += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    return n;
}

// Turns source slices under a role into line ranges of the lines `first` to `last` (`lines`
// holds one entry for each). Slices come in increasing byte order, so character columns are
// counted on from the last position of the same line.
class RangeSink {
  public:
    // window_end_ is the byte of the "\n" that ends line `last`, or the text's end when `last` is
    // the final line; `first` must index `starts`.
    RangeSink(std::string_view text, const std::vector<std::size_t>& starts, std::size_t first,
              std::size_t last, StyledLines& lines)
        : text_(text), starts_(starts), first_(first), lines_(lines), window_start_(starts[first]),
          window_end_(last + 1 < starts.size() ? starts[last + 1] - 1 : text.size()) {}

    void add(std::size_t s, std::size_t e, StyleRole role) {
        s = std::max(s, window_start_);
        e = std::min(e, window_end_);
        if (s >= e)
            return;
        auto it = std::upper_bound(starts_.begin(), starts_.end(), s);
        std::size_t line = static_cast<std::size_t>(it - starts_.begin()) - 1;
        for (; line < starts_.size() && starts_[line] < e; ++line) {
            const std::size_t ls = starts_[line];
            const std::size_t le = line + 1 < starts_.size() ? starts_[line + 1] - 1 : text_.size();
            const std::size_t a = std::max(s, ls);
            const std::size_t b = std::min(e, le);
            // Happens when the slice covers only this line's "\n", for example s equal to le.
            if (a >= b)
                continue;
            // ca is taken before cb on the same line, so column() counts on from ca instead of
            // from the line start.
            const auto ca = column(line, a);
            const auto cb = column(line, b);
            lines_[line - first_].push_back(StyleRange{ca, cb, role});
        }
    }

  private:
    // Keeps a running character count for the last line asked about and counts only the bytes
    // since the previous position. A new line or a position moving backwards restarts from the
    // line's start, so increasing positions cost one pass over each line.
    std::uint32_t column(std::size_t line, std::size_t byte) {
        if (line != line_ || byte < byte_) {
            line_ = line;
            byte_ = starts_[line];
            chars_ = 0;
        }
        chars_ += chars_in(text_, byte_, byte);
        byte_ = byte;
        return static_cast<std::uint32_t>(chars_);
    }

    std::string_view text_;
    const std::vector<std::size_t>& starts_;
    std::size_t first_;
    StyledLines& lines_;
    std::size_t window_start_, window_end_; // bytes of the lines, the last one's "\n" left out
    // Matches no line, so the first call always resets.
    std::size_t line_ = static_cast<std::size_t>(-1);
    std::size_t byte_ = 0;
    std::size_t chars_ = 0;
};

// The highlight event stream over one tree: a highlight starts at a captured node whose last
// capture (of consecutive captures of that node) has a highlight number, and ends at the node's
// end; source slices between events carry the innermost open highlight.
// With a byte range, only the highlights of nodes that intersect it come out (and slices outside
// it carry no meaning). False when the deadline expired before the walk was done.
template <class Start, class End, class Source>
bool highlight_events(const HighlightConfiguration& config, TSNode root, std::string_view text,
                      std::optional<std::pair<std::uint32_t, std::uint32_t>> byte_range,
                      const limits::Deadline& deadline, Start&& on_start, End&& on_end,
                      Source&& on_source) {
    // The cursor stops handing out captures once the deadline expires, and cancelled() reports
    // that.
    CaptureCursor cursor(*config.query, root, text, byte_range, &deadline);
    // End bytes of the open highlights, innermost at the back.
    std::vector<std::size_t> end_stack;
    // First byte not yet handed to on_source; the slices follow one another with no gaps.
    std::size_t offset = 0;
    auto source_to = [&](std::size_t to) {
        if (offset < to) {
            on_source(offset, to);
            offset = to;
        }
    };
    // One capture of lookahead, so consecutive captures of the same node can be folded into one.
    std::optional<CaptureCursor::Capture> pending = cursor.next();
    while (true) {
        // Out of captures: every open highlight is closed with the source up to its end, then the
        // tail is emitted. The result is false on cancellation even though events were already
        // sent.
        if (!pending) {
            while (!end_stack.empty()) {
                source_to(end_stack.back());
                end_stack.pop_back();
                on_end();
            }
            source_to(text.size());
            return !cursor.cancelled();
        }
        const std::size_t start = ts_node_start_byte(pending->node);
        const std::size_t end = ts_node_end_byte(pending->node);
        // A highlight ending at or before this capture's start closes first; `continue` checks the
        // same capture against the next open highlight.
        if (!end_stack.empty() && end_stack.back() <= start) {
            source_to(end_stack.back());
            end_stack.pop_back();
            on_end();
            continue;
        }
        CaptureCursor::Capture capture = *pending;
        pending = cursor.next();
        // Only the last of consecutive captures of one node counts; the earlier ones are dropped.
        while (pending && ts_node_eq(pending->node, capture.node)) {
            capture = *pending;
            pending = cursor.next();
        }
        // A capture index outside the table or without a highlight number opens nothing, and its
        // node is skipped.
        const auto& h = capture.index < config.highlight_indices.size()
                            ? config.highlight_indices[capture.index]
                            : std::optional<std::uint32_t>();
        if (h) {
            end_stack.push_back(end);
            // The source up to the node's start is sent before on_start, so it still carries the
            // enclosing highlight.
            source_to(start);
            on_start(*h);
        }
    }
}

} // namespace

// Byte offset of each line's start: always 0, then one entry after every "\n". "ab\ncd\n" gives
// {0,3,6}, so a final "\n" adds an empty last line; empty text gives {0}.
std::vector<std::size_t> line_starts(std::string_view text) {
    std::vector<std::size_t> starts{0};
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        if (nl == nullptr)
            break;
        p = static_cast<const char*>(nl) + 1;
        starts.push_back(static_cast<std::size_t>(p - text.data()));
    }
    return starts;
}

// Returns nullopt when the text is over the main-thread limits, no grammar is cached, the language
// is rejected, parsing fails, or the deadline runs out during the walk.
std::optional<SyntaxHighlighter>
SyntaxHighlighter::for_source(Language language, std::string_view text,
                              std::optional<vor::core::render::LineWindow> window,
                              limits::Deadline::Clock::duration budget) {
    if (!limits::within_main_thread_limits(text))
        return std::nullopt;
    auto grammar = cached_grammar(language);
    if (!grammar)
        return std::nullopt;
    const auto starts = line_starts(text);
    // With no window, every line of the text.
    std::size_t first = 0, last = starts.size() - 1;
    if (window) {
        // Both ends are clamped to the line count; with 3 lines, a window starting at 5 gives
        // first = end = 3.
        first = static_cast<std::size_t>(std::min<std::uint64_t>(window->first, starts.size()));
        const auto end =
            static_cast<std::size_t>(std::min<std::uint64_t>(window->end(), starts.size()));
        if (first >= end)
            return SyntaxHighlighter({}, first); // no line of the text in the window
        last = end - 1;
    }
    const limits::Deadline deadline(
        budget); // from here: compiling the query once is not the text's cost

    // The parser is deleted on every return path.
    ParserPtr parser(ts_parser_new(), ts_parser_delete);
    if (!ts_parser_set_language(parser.get(), grammar->language))
        return std::nullopt;
    TreePtr tree(limits::parse(parser.get(), nullptr, text, deadline), ts_tree_delete);
    if (!tree)
        return std::nullopt;

    // The window's bytes with the "\n" after its last line: a window of one empty line is not an
    // empty range.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> byte_range;
    if (window)
        byte_range.emplace(
            static_cast<std::uint32_t>(starts[first]),
            static_cast<std::uint32_t>(last + 1 < starts.size() ? starts[last + 1] : text.size()));
    // One entry per window line; the sink writes at index line - first.
    StyledLines lines(last - first + 1);
    RangeSink sink(text, starts, first, last, lines);
    // One role per open highlight, pushed and popped in step with the event stream's end stack.
    std::vector<StyleRole> roles;
    const bool done = highlight_events(
        *grammar->config, ts_tree_root_node(tree.get()), text, byte_range, deadline,
        [&](std::uint32_t h) { roles.push_back(roles::role_for(HIGHLIGHT_NAMES[h])); },
        [&] {
            // The guard keeps an unmatched end from popping an empty stack.
            if (!roles.empty())
                roles.pop_back();
        },
        [&](std::size_t s, std::size_t e) {
            // Only the innermost role colours a slice; Plain and role-less slices add no range,
            // and a line without ranges reads as plain.
            if (!roles.empty() && roles.back() != StyleRole::Plain)
                sink.add(s, e, roles.back());
        });
    // A walk cut short by the deadline discards the partial lines.
    if (!done)
        return std::nullopt;
    return SyntaxHighlighter(std::move(lines), first);
}

std::optional<SyntaxHighlighter>
SyntaxHighlighter::for_document(const vor::core::document::Document& doc) {
    // Uses the document's language and whole text; the other parameters take their declared
    // defaults.
    return for_source(doc.language, doc.text());
}

// Null for lines outside the stored window or with no ranges. `line < first_line_` is tested first
// so the subtraction cannot wrap.
const std::vector<StyleRange>* SyntaxHighlighter::ranges(std::uint64_t line) const {
    if (line < first_line_ || line - first_line_ >= lines_.size() ||
        lines_[line - first_line_].empty())
        return nullptr;
    return &lines_[line - first_line_];
}

// Splits the whole line into consecutive spans; gaps between ranges become Plain. Columns are
// clamped to the character count, and a range that overlaps the previous one starts at the cursor,
// so each character appears once.
std::vector<vor::core::render::Span> SyntaxHighlighter::line_spans(std::uint64_t line,
                                                                   std::string_view text) const {
    using vor::core::render::Span;
    const std::vector<StyleRange>* line_ranges = ranges(line);
    if (!line_ranges)
        return {Span{std::string(text), StyleRole::Plain}};
    // Byte offset of every character boundary, so character columns cut the text directly.
    std::vector<std::size_t> offsets;
    // offsets[k] is the byte of character k, and offsets[n] is text.size().
    offsets.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            offsets.push_back(i);
    offsets.push_back(text.size());
    const std::size_t n = offsets.size() - 1;
    auto cut = [&](std::size_t a, std::size_t b) {
        return std::string(text.substr(offsets[a], offsets[b] - offsets[a]));
    };

    std::vector<Span> out;
    std::size_t cursor = 0;
    for (const StyleRange& r : *line_ranges) {
        // With text "aé b" (n = 4) and one range {1,3}, the spans are plain "a", styled "é ", then
        // plain "b".
        const std::size_t a = std::min<std::size_t>(r.start, n);
        if (cursor < a)
            out.push_back(Span{cut(cursor, a), StyleRole::Plain});
        const std::size_t a2 = std::max(a, cursor);
        const std::size_t b = std::min<std::size_t>(r.end, n);
        if (a2 < b)
            out.push_back(Span{cut(a2, b), r.role});
        cursor = std::max(cursor, b);
    }
    if (cursor < n)
        out.push_back(Span{cut(cursor, n), StyleRole::Plain});
    // An empty line that has ranges still yields one empty span.
    if (out.empty())
        out.push_back(Span{std::string(), StyleRole::Plain});
    return out;
}

// Same partition as line_spans but as byte lengths, written into the caller's reused vector.
void SyntaxHighlighter::line_runs(std::uint64_t line, std::string_view text,
                                  std::vector<vor::core::render::Run>& out) const {
    using vor::core::render::Run;
    out.clear();
    const std::vector<StyleRange>* line_ranges = ranges(line);
    if (!line_ranges) {
        out.push_back(Run{static_cast<std::uint32_t>(text.size()), StyleRole::Plain});
        return;
    }
    // The same cuts as line_spans; the cursor only moves forward, so one walk from character
    // columns to byte offsets serves the whole line.
    std::size_t col = 0, cursor_byte = 0;
    // Walks whole characters from the cursor until column `target` or the text's end, but leaves
    // cursor_byte for the caller to set. A target at or behind col returns cursor_byte unchanged,
    // so an overlapping range adds no backward run.
    auto advance_to = [&](std::size_t target) {
        std::size_t byte = cursor_byte;
        while (col < target && byte < text.size()) {
            ++byte;
            while (byte < text.size() && (static_cast<unsigned char>(text[byte]) & 0xC0) == 0x80)
                ++byte;
            ++col;
        }
        return byte;
    };
    for (const StyleRange& r : *line_ranges) {
        const std::size_t a = advance_to(r.start);
        if (cursor_byte < a)
            out.push_back(Run{static_cast<std::uint32_t>(a - cursor_byte), StyleRole::Plain});
        cursor_byte = a;
        const std::size_t b = advance_to(r.end);
        if (cursor_byte < b)
            out.push_back(Run{static_cast<std::uint32_t>(b - cursor_byte), r.role});
        cursor_byte = b;
    }
    // The bytes after the last range are Plain.
    if (cursor_byte < text.size())
        out.push_back(Run{static_cast<std::uint32_t>(text.size() - cursor_byte), StyleRole::Plain});
    // An empty line that has ranges gets one zero-length run.
    if (out.empty())
        out.push_back(Run{0, StyleRole::Plain});
}

} // namespace vor::syntax
