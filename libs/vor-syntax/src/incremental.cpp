#include "vor_syntax/incremental.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "vor_syntax/diagnostics.hpp"
#include "vor_syntax/grammar.hpp"
#include "vor_syntax/roles.hpp"

namespace vor::syntax::incremental {

namespace {

bool is_boundary(std::string_view s, std::size_t i) {
    return i == 0 || i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
}

// The length of the longest common prefix of `a` and `b`, compared a block at a time.
std::size_t common_prefix(std::string_view a, std::string_view b) {
    constexpr std::size_t block = 4096;
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t p = 0;
    while (p + block <= n && std::memcmp(a.data() + p, b.data() + p, block) == 0)
        p += block;
    while (p < n && a[p] == b[p])
        ++p;
    return p;
}

// The length of the longest common suffix of `a` and `b`, compared a block at a time.
std::size_t common_suffix(std::string_view a, std::string_view b) {
    constexpr std::size_t block = 4096;
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t q = 0;
    while (q + block <= n && std::memcmp(a.data() + a.size() - q - block,
                                         b.data() + b.size() - q - block, block) == 0)
        q += block;
    while (q < n && a[a.size() - 1 - q] == b[b.size() - 1 - q])
        ++q;
    return q;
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

// The role of each capture index by the incremental matching rule.
std::vector<std::optional<StyleRole>> capture_roles(const Query& query) {
    std::vector<std::optional<StyleRole>> roles(query.capture_count());
    for (std::uint32_t i = 0; i < roles.size(); ++i)
        if (auto h = roles::match_incremental(query.capture_name(i)))
            roles[i] = roles::role_for(HIGHLIGHT_NAMES[*h]);
    return roles;
}

// Sorts `spans` and joins those that overlap or touch.
std::vector<vor::core::render::LineWindow>
joined(std::vector<vor::core::render::LineWindow> spans) {
    std::sort(spans.begin(), spans.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<vor::core::render::LineWindow> out;
    for (const auto& s : spans) {
        if (!out.empty() && s.first <= out.back().end()) {
            const std::uint64_t end = std::max(out.back().end(), s.end());
            out.back().count = end - out.back().first;
        } else if (s.count > 0) {
            out.push_back(s);
        }
    }
    return out;
}

// The lines of `after`'s text whose colours may differ from those of `before`'s (edited by `edit`,
// when the texts differ): the edited lines and the lines of the ranges whose syntax changed.
std::vector<vor::core::render::LineWindow> changed_lines(const TSTree* before, const TSTree* after,
                                                         const std::optional<TSInputEdit>& edit) {
    std::vector<vor::core::render::LineWindow> spans;
    if (edit) {
        // A line break typed at a line's end reads as inserted at the next line's start: the line
        // it ended counts as edited too.
        const TSPoint s = edit->start_point, e = edit->new_end_point;
        const std::uint64_t first = s.column == 0 && s.row > 0 ? s.row - 1u : s.row;
        // When both the old and the new text of the edit end at a line's start, that line is
        // the old one as it was.
        const bool whole_lines = e.column == 0 && edit->old_end_point.column == 0;
        const std::uint64_t end = std::max<std::uint64_t>(first, whole_lines ? e.row : e.row + 1u);
        spans.push_back({first, end - first});
    }
    std::uint32_t n = 0;
    TSRange* ranges = ts_tree_get_changed_ranges(before, after, &n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const TSPoint s = ranges[i].start_point, e = ranges[i].end_point;
        // A range that ends at a line's start leaves that line as it was.
        const std::uint64_t end = e.column == 0 && e.row > s.row ? e.row : e.row + 1u;
        spans.push_back({s.row, end - s.row});
    }
    std::free(ranges);
    return joined(std::move(spans));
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
    : text_(std::move(o.text_)), starts_(std::move(o.starts_)), query_(std::move(o.query_)),
      parser_(std::exchange(o.parser_, nullptr)), tree_(std::exchange(o.tree_, nullptr)) {}

IncrementalAnalyzer& IncrementalAnalyzer::operator=(IncrementalAnalyzer&& o) noexcept {
    if (this != &o) {
        if (tree_)
            ts_tree_delete(tree_);
        if (parser_)
            ts_parser_delete(parser_);
        text_ = std::move(o.text_);
        starts_ = std::move(o.starts_);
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

UpdateResult IncrementalAnalyzer::update(std::string_view new_text,
                                         std::optional<limits::Deadline::Clock::duration> budget) {
    const limits::Deadline deadline(budget.value_or(limits::worker_time_budget(new_text.size())));
    // Past the budgets: no highlighting, no syntax errors, and no tree to edit next time.
    auto give_up = [this] {
        if (tree_)
            ts_tree_delete(tree_);
        tree_ = nullptr;
        return UpdateResult{};
    };
    if (!limits::within_size_limits(new_text)) {
        text_ = std::string();
        starts_ = {};
        return give_up();
    }
    TSTree* previous = tree_; // edited to the new text, or dropped
    tree_ = nullptr;
    std::optional<TSInputEdit> applied;
    if (previous) {
        const std::string_view old_text = text_;
        if (old_text != new_text) {
            const std::size_t old_len = old_text.size(), new_len = new_text.size();
            std::size_t p = common_prefix(old_text, new_text);
            while (p > 0 && !(is_boundary(old_text, p) && is_boundary(new_text, p)))
                --p;
            std::size_t q = common_suffix(old_text.substr(p), new_text.substr(p));
            while (q > 0 &&
                   !(is_boundary(old_text, old_len - q) && is_boundary(new_text, new_len - q)))
                --q;
            if (p + q < old_len / 2) {
                // Most of the old text is gone (a replaced document): the old tree helps
                // nothing and comparing against it costs as much as the old text.
                ts_tree_delete(previous);
                previous = nullptr;
            } else {
                TSInputEdit edit{};
                edit.start_byte = static_cast<std::uint32_t>(p);
                edit.old_end_byte = static_cast<std::uint32_t>(old_len - q);
                edit.new_end_byte = static_cast<std::uint32_t>(new_len - q);
                edit.start_point = point_at(old_text, p);
                edit.old_end_point = point_at(old_text, old_len - q);
                edit.new_end_point = point_at(new_text, new_len - q);
                ts_tree_edit(previous, &edit);
                applied = edit;
            }
        }
    }
    // Into the buffers of the last text: typing into a long text allocates nothing large.
    text_.assign(new_text);
    starts_.assign(1, 0);
    for (std::size_t at = text_.find('\n'); at != std::string::npos; at = text_.find('\n', at + 1))
        starts_.push_back(at + 1);
    TSTree* tree = limits::parse(parser_, previous, text_, deadline);
    UpdateResult result;
    if (previous && tree)
        result.changed = changed_lines(previous, tree, applied);
    if (previous)
        ts_tree_delete(previous);
    tree_ = tree;
    if (tree_ == nullptr)
        return {};

    if (!collect_errors(ts_tree_root_node(tree_), text_, result.diagnostics, &deadline))
        return give_up();
    result.parsed = true;
    return result;
}

std::optional<SyntaxHighlighter>
IncrementalAnalyzer::highlight(vor::core::render::LineWindow window,
                               const limits::Deadline* deadline) const {
    if (tree_ == nullptr)
        return std::nullopt;
    const std::size_t n = starts_.size();
    const auto first = static_cast<std::size_t>(std::min<std::uint64_t>(window.first, n));
    const auto end = static_cast<std::size_t>(std::min<std::uint64_t>(window.end(), n));
    if (first >= end)
        return SyntaxHighlighter({}, first);
    StyledLines lines = capture_walk(*query_, tree_, text_, starts_, first, end - 1, deadline);
    if (deadline && deadline->expired())
        return std::nullopt;
    return SyntaxHighlighter(std::move(lines), first);
}

} // namespace vor::syntax::incremental
