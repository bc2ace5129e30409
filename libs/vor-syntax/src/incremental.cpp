#include "vor_syntax/incremental.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

#include "vor_syntax/diagnostics.hpp"
#include "vor_syntax/grammar.hpp"
#include "vor_syntax/roles.hpp"

namespace vor_syntax::incremental {

namespace {

bool is_boundary(std::string_view s, std::size_t i) {
    return i == 0 || i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
}

// Row ("\n" count before `offset`) and byte column within that row.
TSPoint point_at(std::string_view text, std::size_t offset) {
    std::uint32_t row = 0;
    std::size_t row_start = 0;
    const char* p = text.data();
    const char* end = p + offset;
    while (p < end) {
        const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        if (nl == nullptr)
            break;
        ++row;
        p = static_cast<const char*>(nl) + 1;
        row_start = static_cast<std::size_t>(p - text.data());
    }
    return TSPoint{row, static_cast<std::uint32_t>(offset - row_start)};
}

std::size_t line_of(const std::vector<std::size_t>& starts, std::size_t byte) {
    auto it = std::upper_bound(starts.begin(), starts.end(), byte);
    return static_cast<std::size_t>(it - starts.begin()) - 1;
}

// The walk's role cells, one per byte of the walked lines' range (so a node is painted without
// counting columns); a character takes the cell of its first byte. 0xFF: no role.
constexpr std::uint8_t no_role = 0xFF;

// Sets the cells covered by bytes [s, e) to `role`, clipped to the walked range.
void paint(std::vector<std::uint8_t>& cells, std::size_t range_start, std::size_t range_end,
           std::size_t s, std::size_t e, StyleRole role) {
    s = std::max(s, range_start);
    e = std::min(e, range_end);
    if (s >= e)
        return;
    std::fill(cells.begin() + static_cast<std::ptrdiff_t>(s - range_start),
              cells.begin() + static_cast<std::ptrdiff_t>(e - range_start),
              static_cast<std::uint8_t>(role));
}

} // namespace

namespace {

// The role of each capture index by the incremental matching rule.
std::vector<std::optional<StyleRole>> capture_roles(const Query& query) {
    std::vector<std::optional<StyleRole>> roles(query.capture_count());
    for (std::uint32_t i = 0; i < roles.size(); ++i)
        if (auto h = roles::match_incremental(query.capture_name(i)))
            roles[i] = roles::role_for(HIGHLIGHT_NAMES[*h]);
    return roles;
}

// One capture of a match that reaches outside the bytes a walk covers: its node's byte range
// and the capture's index.
struct OuterCapture {
    std::size_t start = 0;
    std::size_t end = 0;
    std::uint32_t index = 0;
    bool operator==(const OuterCapture&) const = default;
    auto operator<=>(const OuterCapture&) const = default;
};

// The captures of the matches intersecting [range_start, range_end) whose nodes reach outside
// that range, in the order of the matches. Matches rather than the capture stream: the capture
// stream leaves out captures that end before the range.
std::vector<OuterCapture> outer_captures(const Query& query, const TSTree* tree,
                                         std::string_view text, std::size_t range_start,
                                         std::size_t range_end) {
    std::vector<OuterCapture> out;
    std::unique_ptr<TSQueryCursor, decltype(&ts_query_cursor_delete)> cursor(
        ts_query_cursor_new(), ts_query_cursor_delete);
    ts_query_cursor_set_byte_range(cursor.get(), static_cast<std::uint32_t>(range_start),
                                   static_cast<std::uint32_t>(range_end));
    ts_query_cursor_exec(cursor.get(), query.raw(), ts_tree_root_node(tree));
    TSQueryMatch match;
    while (ts_query_cursor_next_match(cursor.get(), &match)) {
        if (!query.satisfies(match, text))
            continue;
        for (std::uint16_t i = 0; i < match.capture_count; ++i) {
            const TSNode node = match.captures[i].node;
            const std::size_t s = ts_node_start_byte(node);
            const std::size_t e = ts_node_end_byte(node);
            if (s < range_start || e > range_end)
                out.push_back(OuterCapture{s, e, match.captures[i].index});
        }
    }
    return out;
}

} // namespace

StyledLines capture_walk(const Query& query, const TSTree* tree, std::string_view text,
                         const std::vector<std::size_t>& starts, std::size_t first,
                         std::size_t last, const limits::Deadline* deadline) {
    const std::size_t range_start = starts[first];
    const std::size_t range_end = last + 1 < starts.size() ? starts[last + 1] - 1 : text.size();
    std::vector<std::uint8_t> cells(range_end - range_start, no_role);

    const auto roles_of = capture_roles(query);

    CaptureCursor cursor(query, ts_tree_root_node(tree), text,
                         std::make_pair(static_cast<std::uint32_t>(range_start),
                                        static_cast<std::uint32_t>(range_end)),
                         deadline);
    std::optional<TSNode> pending;
    std::optional<StyleRole> pending_role;
    auto flush = [&] {
        if (pending && pending_role)
            paint(cells, range_start, range_end, ts_node_start_byte(*pending),
                  ts_node_end_byte(*pending), *pending_role);
    };
    while (auto capture = cursor.next()) {
        if (!pending || !ts_node_eq(*pending, capture->node)) {
            flush();
            pending = capture->node;
        }
        pending_role = capture->index < roles_of.size() ? roles_of[capture->index] : std::nullopt;
    }
    flush();

    // Each maximal run of characters with one role becomes a range, in character columns.
    StyledLines out(last - first + 1);
    for (std::size_t line = first; line <= last; ++line) {
        const std::size_t ls = starts[line];
        const std::size_t le = line + 1 < starts.size() ? starts[line + 1] - 1 : text.size();
        auto& ranges = out[line - first];
        std::uint32_t col = 0;
        std::uint8_t run_role = no_role;
        std::uint32_t run_start = 0;
        for (std::size_t i = ls; i < le; ++i) {
            if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
                continue;
            const std::uint8_t cell = cells[i - range_start];
            if (cell != run_role) {
                if (run_role != no_role)
                    ranges.push_back(StyleRange{run_start, col, static_cast<StyleRole>(run_role)});
                run_role = cell;
                run_start = col;
            }
            ++col;
        }
        if (run_role != no_role)
            ranges.push_back(StyleRange{run_start, col, static_cast<StyleRole>(run_role)});
    }
    return out;
}

std::optional<IncrementalAnalyzer> IncrementalAnalyzer::create(Language language) {
    auto cached = cached_query(language);
    if (!cached)
        return std::nullopt;
    IncrementalAnalyzer a;
    a.query_ = cached->query;
    a.parser_ = ts_parser_new();
    if (!ts_parser_set_language(a.parser_, cached->language))
        return std::nullopt;
    return a;
}

IncrementalAnalyzer::IncrementalAnalyzer(IncrementalAnalyzer&& o) noexcept
    : text_(std::move(o.text_)), lines_(std::move(o.lines_)), query_(std::move(o.query_)),
      parser_(std::exchange(o.parser_, nullptr)), tree_(std::exchange(o.tree_, nullptr)) {}

IncrementalAnalyzer& IncrementalAnalyzer::operator=(IncrementalAnalyzer&& o) noexcept {
    if (this != &o) {
        if (tree_)
            ts_tree_delete(tree_);
        if (parser_)
            ts_parser_delete(parser_);
        text_ = std::move(o.text_);
        lines_ = std::move(o.lines_);
        query_ = std::move(o.query_);
        parser_ = std::exchange(o.parser_, nullptr);
        tree_ = std::exchange(o.tree_, nullptr);
    }
    return *this;
}

IncrementalAnalyzer::~IncrementalAnalyzer() {
    if (tree_)
        ts_tree_delete(tree_);
    if (parser_)
        ts_parser_delete(parser_);
}

UpdateResult IncrementalAnalyzer::update(std::string_view new_text) {
    // Past the budgets: no highlighting, no syntax errors, and no tree to edit next time.
    auto give_up = [this] {
        if (tree_)
            ts_tree_delete(tree_);
        tree_ = nullptr;
        lines_.clear();
        return UpdateResult{};
    };
    if (!limits::within_size_limits(new_text)) {
        text_.clear();
        return give_up();
    }
    const limits::Deadline deadline;
    TSTree* previous = tree_;      // kept until the end of the update for the changed ranges
    TSTree* before_edit = nullptr; // the previous tree as it was, over the previous text
    bool unchanged = false;
    std::size_t lo = 0, hi = 0;
    TSInputEdit edit{};
    if (previous) {
        const std::string_view old_text = text_;
        if (old_text == new_text) {
            unchanged = true;
        } else {
            const std::size_t old_len = old_text.size(), new_len = new_text.size();
            const std::size_t shorter = std::min(old_len, new_len);
            std::size_t p = 0;
            while (p < shorter && old_text[p] == new_text[p])
                ++p;
            while (p > 0 && !(is_boundary(old_text, p) && is_boundary(new_text, p)))
                --p;
            std::size_t q = 0;
            const std::size_t q_max = shorter - p;
            while (q < q_max && old_text[old_len - 1 - q] == new_text[new_len - 1 - q])
                ++q;
            while (q > 0 &&
                   !(is_boundary(old_text, old_len - q) && is_boundary(new_text, new_len - q)))
                --q;
            if (p + q < old_len / 2) {
                // Most of the old text is gone (a replaced document): the old tree helps
                // nothing and comparing against it costs as much as the old text.
                ts_tree_delete(previous);
                previous = nullptr;
            } else {
                edit.start_byte = static_cast<std::uint32_t>(p);
                edit.old_end_byte = static_cast<std::uint32_t>(old_len - q);
                edit.new_end_byte = static_cast<std::uint32_t>(new_len - q);
                edit.start_point = point_at(old_text, p);
                edit.old_end_point = point_at(old_text, old_len - q);
                edit.new_end_point = point_at(new_text, new_len - q);
                before_edit = ts_tree_copy(previous);
                ts_tree_edit(previous, &edit);
                lo = p;
                hi = new_len - q;
            }
        }
    }
    TSTree* tree = limits::parse(parser_, previous, new_text, deadline);
    tree_ = tree;
    std::string old_text = std::move(text_);
    text_.assign(new_text);
    struct Release {
        TSTree* t;
        ~Release() {
            if (t)
                ts_tree_delete(t);
        }
    } release_previous{previous}, release_before_edit{before_edit};

    if (tree_ == nullptr) {
        lines_.clear();
        return {};
    }
    const std::string_view text = text_;
    const auto starts = line_starts(text);
    const std::size_t n = starts.size();

    bool full = previous == nullptr || unchanged;
    if (!full) {
        std::uint32_t count = 0;
        TSRange* ranges = ts_tree_get_changed_ranges(previous, tree_, &count);
        for (std::uint32_t i = 0; i < count; ++i) {
            lo = std::min<std::size_t>(lo, ranges[i].start_byte);
            hi = std::max<std::size_t>(hi, std::min<std::size_t>(ranges[i].end_byte, text.size()));
        }
        std::free(ranges);
        const std::size_t first = line_of(starts, lo);
        const std::size_t last = std::min(line_of(starts, hi), n - 1);
        const std::size_t m = lines_.size();
        const long long j =
            static_cast<long long>(last) + static_cast<long long>(m) - static_cast<long long>(n);
        if (j < static_cast<long long>(first) || j >= static_cast<long long>(m)) {
            full = true;
        } else {
            StyledLines walked = capture_walk(*query_, tree_, text, starts, first, last, &deadline);
            if (deadline.expired())
                return give_up();
            StyledLines next;
            next.reserve(n);
            for (std::size_t i = 0; i < first; ++i)
                next.push_back(std::move(lines_[i]));
            for (auto& l : walked)
                next.push_back(std::move(l));
            for (std::size_t i = static_cast<std::size_t>(j) + 1; i < m; ++i)
                next.push_back(std::move(lines_[i]));
            if (next.size() == n) {
                lines_ = std::move(next);
                rewalk_outside(old_text, before_edit, edit, starts, first, last);
            } else {
                full = true;
            }
        }
    }
    if (full) {
        lines_ = capture_walk(*query_, tree_, text, starts, 0, n - 1, &deadline);
        if (deadline.expired())
            return give_up();
    }

    UpdateResult result;
    if (!collect_errors(ts_tree_root_node(tree_), text, result.diagnostics, &deadline))
        return give_up();
    result.highlighter.emplace(lines_);
    return result;
}

// A match that reaches into the walked lines may also capture nodes on lines outside them (a
// pattern over a parent and its children: `const f =\n  function () {}` colours `f` as a
// function). When the edit changes such a match, those lines change colour too: the captures
// reaching outside the walked lines are compared between the previous tree and the new one, and
// every line of a capture that is not in both is walked again.
void IncrementalAnalyzer::rewalk_outside(std::string_view old_text, const TSTree* before_edit,
                                         const TSInputEdit& edit,
                                         const std::vector<std::size_t>& starts, std::size_t first,
                                         std::size_t last) {
    const std::string_view text = text_;
    const std::size_t n = starts.size();
    const std::size_t walked_start = starts[first];
    const std::size_t walked_end = last + 1 < n ? starts[last + 1] - 1 : text.size();
    std::vector<OuterCapture> now = outer_captures(*query_, tree_, text, walked_start, walked_end);

    // The same lines in the previous text: everything before the edit and after it is shared,
    // and the walked lines hold the whole edit.
    const std::size_t p = edit.start_byte, old_end = edit.old_end_byte, new_end = edit.new_end_byte;
    const std::size_t old_walked_end = walked_end - new_end + old_end;
    std::vector<OuterCapture> before;
    if (before_edit) {
        before = outer_captures(*query_, before_edit, old_text, walked_start, old_walked_end);
        // A start at the edit moves with the text after it; an end at the edit stays before it.
        auto to_new = [&](std::size_t x, bool is_end) -> std::size_t {
            if (x < p || (is_end && x == p))
                return x;
            if (x >= old_end)
                return x - old_end + new_end;
            return is_end ? new_end : p;
        };
        for (auto& c : before) {
            c.start = to_new(c.start, false);
            c.end = to_new(c.end, true);
        }
    }
    if (now == before)
        return;

    // Captures in one list and not the other; when the lists hold the same captures in another
    // order, the order of painting may differ, so all of them.
    std::vector<OuterCapture> a = now, b = before, changed;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(),
                                  std::back_inserter(changed));
    if (changed.empty()) {
        changed = std::move(a);
        changed.insert(changed.end(), b.begin(), b.end());
    }

    std::vector<std::size_t> extra;
    for (const auto& c : changed) {
        const std::size_t l0 = line_of(starts, std::min(c.start, text.size()));
        const std::size_t l1 = std::min(line_of(starts, std::min(c.end, text.size())), n - 1);
        for (std::size_t l = l0; l <= l1; ++l)
            if (l < first || l > last)
                extra.push_back(l);
    }
    std::sort(extra.begin(), extra.end());
    extra.erase(std::unique(extra.begin(), extra.end()), extra.end());
    for (std::size_t i = 0; i < extra.size();) {
        std::size_t k = i;
        while (k + 1 < extra.size() && extra[k + 1] == extra[k] + 1)
            ++k;
        StyledLines walked = capture_walk(*query_, tree_, text, starts, extra[i], extra[k]);
        for (std::size_t l = extra[i]; l <= extra[k]; ++l)
            lines_[l] = std::move(walked[l - extra[i]]);
        i = k + 1;
    }
}

} // namespace vor_syntax::incremental
