#include "vor_diag/line_diff.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vor::diag {

namespace {

// The lines of a text from a line start on, by index: their offsets, and a hash of each for
// quick comparison. A line is compared with its "\n" (the text's last line has none). The text
// is shorter than 4 GiB.
class LineTable {
  public:
    LineTable(std::string_view text, std::size_t from, std::size_t count)
        : text_(text.substr(from)) {
        starts_.reserve(count + 1);
        hashes_.reserve(count);
        std::size_t at = 0;
        for (std::size_t i = 0; i < count; ++i) {
            starts_.push_back(static_cast<std::uint32_t>(at));
            const void* nl = std::memchr(text_.data() + at, '\n', text_.size() - at);
            std::size_t end =
                nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text_.data()) + 1
                   : text_.size();
            hashes_.push_back(hash(text_.substr(at, end - at)));
            at = end;
        }
        starts_.push_back(static_cast<std::uint32_t>(at));
    }
    std::string_view line(std::size_t i) const {
        return text_.substr(starts_[i], starts_[i + 1] - starts_[i]);
    }
    std::uint32_t hash_of(std::size_t i) const { return hashes_[i]; }

  private:
    static std::uint32_t hash(std::string_view s) {
        std::uint32_t h = 2166136261u; // FNV-1a
        for (char c : s)
            h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
        return h;
    }
    std::string_view text_;
    std::vector<std::uint32_t> starts_;
    std::vector<std::uint32_t> hashes_;
};

// The end of the line that starts at `at` (after its "\n"; the text's end for the last line).
std::size_t line_end(std::string_view text, std::size_t at) {
    std::size_t nl = text.find('\n', at);
    return nl == std::string_view::npos ? text.size() : nl + 1;
}

// The start of the line that ends at `end`: the text's last line when `last`, else the line
// whose "\n" is the byte before `end`.
std::size_t line_start(std::string_view text, std::size_t end, bool last) {
    std::size_t stop = last ? end : end - 1; // the line's own "\n" is not looked for
    if (stop == 0)
        return 0;
    std::size_t nl = text.rfind('\n', stop - 1);
    return nl == std::string_view::npos ? 0 : nl + 1;
}

// "\n" characters in [from, to) of `text`.
std::size_t count_lines(std::string_view text, std::size_t from, std::size_t to) {
    return static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(from),
                                               text.begin() + static_cast<std::ptrdiff_t>(to),
                                               '\n'));
}

// Runs built from a sequence of equal, deleted and inserted line counts, in text order:
// deletions and insertions that meet form one run.
class RunBuilder {
  public:
    void equal(std::size_t n) {
        if (n == 0)
            return;
        flush();
        runs_.push_back({DiffRun::Kind::Equal, i_, n, j_, n});
        i_ += n;
        j_ += n;
    }
    void change(std::size_t deleted, std::size_t inserted) {
        deleted_ += deleted;
        inserted_ += inserted;
    }
    std::vector<DiffRun> finish() {
        flush();
        return std::move(runs_);
    }

  private:
    void flush() {
        if (deleted_ == 0 && inserted_ == 0)
            return;
        DiffRun::Kind kind = deleted_ == 0    ? DiffRun::Kind::Insert
                             : inserted_ == 0 ? DiffRun::Kind::Delete
                                              : DiffRun::Kind::Replace;
        runs_.push_back({kind, i_, deleted_, j_, inserted_});
        i_ += deleted_;
        j_ += inserted_;
        deleted_ = inserted_ = 0;
    }
    std::vector<DiffRun> runs_;
    std::size_t i_ = 0, j_ = 0, deleted_ = 0, inserted_ = 0;
};

// Myers' O(ND) difference in linear space (the middle snake, then the parts before and after
// it). The parts wait on a list of our own. A part whose edit script is longer than
// `max_cost` lines, or met after the work allowance or the deadline ran out, is taken as
// replaced whole: still a correct script, only not the shortest.
class Myers {
  public:
    Myers(const LineTable& a, const LineTable& b, std::size_t n, std::size_t m,
          const vor::lint_limits::Deadline* deadline)
        : a_(a), b_(b), deadline_(deadline) {
        max_d_ = std::min<std::size_t>((n + m + 1) / 2 + 1, max_cost / 2);
        forward_.assign(2 * max_d_ + 3, 0);
        backward_.assign(2 * max_d_ + 3, 0);
    }

    // Lines and runs of the whole of a and b.
    void run(std::size_t n, std::size_t m, RunBuilder& out) {
        struct Part {
            std::size_t a0, a1, b0, b1; // a box, or (when a1 is `equal_run`) a0 equal lines
        };
        constexpr std::size_t equal_run = std::numeric_limits<std::size_t>::max();
        std::vector<Part> todo{{0, n, 0, m}};
        while (!todo.empty()) {
            Part p = todo.back();
            todo.pop_back();
            if (p.a1 == equal_run) {
                out.equal(p.a0);
                continue;
            }
            std::size_t prefix = 0;
            while (p.a0 + prefix < p.a1 && p.b0 + prefix < p.b1 &&
                   same(p.a0 + prefix, p.b0 + prefix))
                ++prefix;
            out.equal(prefix);
            p.a0 += prefix;
            p.b0 += prefix;
            std::size_t suffix = 0;
            while (p.a1 - suffix > p.a0 && p.b1 - suffix > p.b0 &&
                   same(p.a1 - suffix - 1, p.b1 - suffix - 1))
                ++suffix;
            p.a1 -= suffix;
            p.b1 -= suffix;
            if (suffix)
                todo.push_back({suffix, equal_run, 0, 0});
            if (p.a0 == p.a1 || p.b0 == p.b1) {
                out.change(p.a1 - p.a0, p.b1 - p.b0);
                continue;
            }
            Snake s;
            // A split that leaves the whole part on one side would not end (it cannot happen
            // once the part begins and ends with different lines; the check keeps it so).
            if (!middle_snake(p.a0, p.a1, p.b0, p.b1, s) || (s.x == p.a1 && s.y == p.b1) ||
                (s.u == p.a0 && s.v == p.b0)) {
                out.change(p.a1 - p.a0, p.b1 - p.b0);
                continue;
            }
            todo.push_back({s.u, p.a1, s.v, p.b1});
            todo.push_back({s.u - s.x, equal_run, 0, 0});
            todo.push_back({p.a0, s.x, p.b0, s.y});
        }
    }

  private:
    // Longest edit script a part may have, and the steps all parts together may take.
    static constexpr std::size_t max_cost = std::size_t{1} << 20;
    static constexpr std::size_t max_work = std::size_t{400} << 20;

    struct Snake {
        std::size_t x, y, u, v; // from (x, y) to (u, v) along equal lines
    };

    bool same(std::size_t i, std::size_t j) const {
        return a_.hash_of(i) == b_.hash_of(j) && a_.line(i) == b_.line(j);
    }

    // The middle snake of the box, or false when it costs too much.
    bool middle_snake(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1, Snake& s) {
        const auto n = static_cast<std::ptrdiff_t>(a1 - a0);
        const auto m = static_cast<std::ptrdiff_t>(b1 - b0);
        const std::ptrdiff_t delta = n - m;
        const bool odd = (delta & 1) != 0;
        const auto limit =
            std::min<std::ptrdiff_t>((n + m + 1) / 2, static_cast<std::ptrdiff_t>(max_d_));
        // forward_[k + off]: furthest x on diagonal k (x - y) from the top left;
        // backward_[k + off]: furthest reach on diagonal k from the bottom right, in lines
        // taken from the end.
        const auto off = static_cast<std::ptrdiff_t>(max_d_) + 1;
        auto fw = [&](std::ptrdiff_t k) -> std::ptrdiff_t& { return forward_[k + off]; };
        auto bw = [&](std::ptrdiff_t k) -> std::ptrdiff_t& { return backward_[k + off]; };
        fw(1) = 0;
        bw(1) = 0;
        for (std::ptrdiff_t d = 0; d <= limit; ++d) {
            if (work_ > max_work || (deadline_ && (d & 63) == 0 && deadline_->expired()))
                return false;
            work_ += static_cast<std::size_t>(2 * d + 1);
            for (std::ptrdiff_t k = -d; k <= d; k += 2) {
                std::ptrdiff_t x =
                    (k == -d || (k != d && fw(k - 1) < fw(k + 1))) ? fw(k + 1) : fw(k - 1) + 1;
                std::ptrdiff_t y = x - k;
                const std::ptrdiff_t x0 = x, y0 = y;
                while (x < n && y < m &&
                       same(a0 + static_cast<std::size_t>(x), b0 + static_cast<std::size_t>(y)))
                    ++x, ++y, ++work_;
                fw(k) = x;
                // Diagonal k forward meets diagonal delta - k backward.
                if (odd && k - delta >= -(d - 1) && k - delta <= d - 1 && x + bw(delta - k) >= n) {
                    s = {a0 + static_cast<std::size_t>(x0), b0 + static_cast<std::size_t>(y0),
                         a0 + static_cast<std::size_t>(x), b0 + static_cast<std::size_t>(y)};
                    return true;
                }
            }
            for (std::ptrdiff_t k = -d; k <= d; k += 2) {
                std::ptrdiff_t x =
                    (k == -d || (k != d && bw(k - 1) < bw(k + 1))) ? bw(k + 1) : bw(k - 1) + 1;
                std::ptrdiff_t y = x - k;
                const std::ptrdiff_t x0 = x, y0 = y;
                while (x < n && y < m &&
                       same(a0 + static_cast<std::size_t>(n - x - 1),
                            b0 + static_cast<std::size_t>(m - y - 1)))
                    ++x, ++y, ++work_;
                bw(k) = x;
                if (!odd && delta - k >= -d && delta - k <= d && x + fw(delta - k) >= n) {
                    s = {a0 + static_cast<std::size_t>(n - x), b0 + static_cast<std::size_t>(m - y),
                         a0 + static_cast<std::size_t>(n - x0),
                         b0 + static_cast<std::size_t>(m - y0)};
                    return true;
                }
            }
        }
        return false;
    }

    const LineTable& a_;
    const LineTable& b_;
    const vor::lint_limits::Deadline* deadline_;
    std::size_t max_d_ = 0, work_ = 0;
    std::vector<std::ptrdiff_t> forward_, backward_;
};

} // namespace

std::vector<std::string_view> split_keeping_newlines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, nl + 1 - start));
        start = nl + 1;
    }
}

std::optional<std::vector<DiffRun>> diff_lines(std::string_view old_text, std::string_view new_text,
                                               const vor::lint_limits::Deadline* deadline) {
    RunBuilder out;
    // The lines both texts begin and end with are compared in place; only the part between
    // them is diffed (and held in tables).
    std::size_t a = 0, b = 0, prefix = 0;
    while (a < old_text.size() && b < new_text.size()) {
        std::size_t ea = line_end(old_text, a), eb = line_end(new_text, b);
        if (old_text.substr(a, ea - a) != new_text.substr(b, eb - b))
            break;
        a = ea, b = eb, ++prefix;
    }
    // Both texts end with the same last line (a text's last line has no "\n", an empty text
    // is one empty line): the whole of both when they are equal.
    std::size_t old_lines = count_lines(old_text, 0, old_text.size()) + 1;
    std::size_t new_lines = count_lines(new_text, 0, new_text.size()) + 1;
    if (a == old_text.size() && b == new_text.size() && old_lines == new_lines &&
        old_text.substr(a) == new_text.substr(b)) {
        out.equal(old_lines);
        return out.finish();
    }
    out.equal(prefix);
    std::size_t ea = old_text.size(), eb = new_text.size(), suffix = 0;
    while (prefix + suffix < old_lines && prefix + suffix < new_lines) {
        std::size_t sa = line_start(old_text, ea, suffix == 0);
        std::size_t sb = line_start(new_text, eb, suffix == 0);
        if (old_text.substr(sa, ea - sa) != new_text.substr(sb, eb - sb))
            break;
        ea = sa, eb = sb, ++suffix;
    }
    const std::size_t n = old_lines - prefix - suffix, m = new_lines - prefix - suffix;
    // At least |n - m| lines change: past the longest script worth searching for, the middle
    // is replaced whole without looking at its lines.
    if (std::max(n, m) - std::min(n, m) > std::size_t{1} << 20 ||
        std::max(old_text.size(), new_text.size()) > std::numeric_limits<std::uint32_t>::max()) {
        out.change(n, m);
    } else if (n > 0 && m > 0) {
        LineTable ta(old_text, a, n), tb(new_text, b, m);
        Myers myers(ta, tb, n, m, deadline);
        myers.run(n, m, out);
    } else {
        out.change(n, m);
    }
    if (deadline && deadline->expired())
        return std::nullopt;
    out.equal(suffix);
    return out.finish();
}

std::vector<DiffRun> diff_lines(std::string_view old_text, std::string_view new_text) {
    return *diff_lines(old_text, new_text, nullptr);
}

} // namespace vor::diag
