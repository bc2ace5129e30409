#include "vor_syntax/incremental.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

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

StyledLines capture_walk(const Query& query, const TSTree* tree, std::string_view text,
                         const std::vector<std::size_t>& starts, std::size_t first,
                         std::size_t last, const limits::Deadline* deadline) {
    const std::size_t range_start = starts[first];
    const std::size_t range_end = last + 1 < starts.size() ? starts[last + 1] - 1 : text.size();
    std::vector<std::uint8_t> cells(range_end - range_start, no_role);

    // The role of each capture index by the incremental matching rule.
    std::vector<std::optional<StyleRole>> capture_roles(query.capture_count());
    for (std::uint32_t i = 0; i < capture_roles.size(); ++i)
        if (auto h = roles::match_incremental(query.capture_name(i)))
            capture_roles[i] = roles::role_for(HIGHLIGHT_NAMES[*h]);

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
        pending_role =
            capture->index < capture_roles.size() ? capture_roles[capture->index] : std::nullopt;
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
    TSTree* previous = tree_; // kept until the end of the update for the changed ranges
    bool unchanged = false;
    std::size_t lo = 0, hi = 0;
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
            TSInputEdit edit;
            edit.start_byte = static_cast<std::uint32_t>(p);
            edit.old_end_byte = static_cast<std::uint32_t>(old_len - q);
            edit.new_end_byte = static_cast<std::uint32_t>(new_len - q);
            edit.start_point = point_at(old_text, p);
            edit.old_end_point = point_at(old_text, old_len - q);
            edit.new_end_point = point_at(new_text, new_len - q);
            ts_tree_edit(previous, &edit);
            lo = p;
            hi = new_len - q;
        }
    }
    TSTree* tree = limits::parse(parser_, previous, new_text, deadline);
    tree_ = tree;
    text_.assign(new_text);
    struct Release {
        TSTree* t;
        ~Release() {
            if (t)
                ts_tree_delete(t);
        }
    } release_previous{previous};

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

} // namespace vor_syntax::incremental
