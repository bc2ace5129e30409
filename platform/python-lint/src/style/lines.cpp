// The E and W rules follow pycodestyle's checks closely (same logical-line model, same
// positions, same messages), so that its codes mean here what they mean there. This file splits
// the text into physical and logical lines, keeps the state carried between logical lines and
// runs the checks of the enabled rules on each line.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "style.hpp"

namespace vor::python_lint::detail::style {

bool starts_with_word(std::string_view s, std::string_view word) {
    return s.substr(0, word.size()) == word &&
           (s.size() == word.size() || !is_word(s[word.size()]));
}

namespace {
constexpr std::array<std::string_view, 35> python_keywords = {
    "False", "None",     "True",  "and",    "as",   "assert", "async",  "await",    "break",
    "class", "continue", "def",   "del",    "elif", "else",   "except", "finally",  "for",
    "from",  "global",   "if",    "import", "in",   "is",     "lambda", "nonlocal", "not",
    "or",    "pass",     "raise", "return", "try",  "while",  "with",   "yield"};
} // namespace

bool is_keyword(std::string_view s) {
    // Keywords are two to eight ASCII letters: most words are settled by their size and first
    // letter.
    if (s.size() < 2 || s.size() > 8 || !std::isalpha(static_cast<unsigned char>(s[0])))
        return false;
    for (auto k : python_keywords)
        if (k.size() == s.size() && k[0] == s[0] && k == s)
            return true;
    return false;
}
bool is_soft_keyword(std::string_view s) {
    return s == "_" || s == "case" || s == "match";
}
bool is_singleton(std::string_view s) {
    return s == "False" || s == "None" || s == "True";
}
bool is_style_keyword(std::string_view s) {
    return (is_keyword(s) && !is_singleton(s)) || s == "print";
}

std::size_t expand_indent(std::string_view line) {
    if (line.find('\t') == std::string_view::npos) {
        // Without tabs, every leading white-space character counts one.
        std::size_t k = 0;
        while (k < line.size() && (line[k] == ' ' || line[k] == '\f' || line[k] == '\v'))
            ++k;
        return k;
    }
    std::size_t r = 0;
    for (char c : line) {
        if (c == '\t')
            r = r / 8 * 8 + 8;
        else if (c == ' ')
            ++r;
        else
            break;
    }
    return r;
}

std::size_t chars(std::string_view s) {
    std::size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return n;
}

std::size_t byte_of_char(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    while (i < s.size() && n > 0) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            ++i;
        --n;
    }
    return i;
}

std::string_view rstrip(std::string_view s, std::string_view set) {
    while (!s.empty() && set.find(s.back()) != std::string_view::npos)
        s.remove_suffix(1);
    return s;
}

std::string_view strip(std::string_view s) {
    while (!s.empty() && is_ws(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_ws(s.back()))
        s.remove_suffix(1);
    return s;
}

bool def_start(std::string_view s) {
    if (starts_with_word(s, "def"))
        return true;
    if (s.starts_with("async")) {
        std::size_t k = 5;
        if (k >= s.size() || !is_ws(s[k]))
            return false;
        while (k < s.size() && is_ws(s[k]))
            ++k;
        return starts_with_word(s.substr(k), "def");
    }
    return false;
}

std::size_t Style::to_source(const Logical& lg, std::size_t offset) const {
    auto it = std::lower_bound(lg.mapping.begin(), lg.mapping.end(), offset,
                               [](const Mapping& m, std::size_t o) { return m.logical < o; });
    if (it == lg.mapping.end())
        it = std::prev(lg.mapping.end());
    std::size_t back = it->logical - std::min(offset, it->logical);
    return it->source >= back ? it->source - back : 0;
}

std::size_t Style::ws_end(std::size_t at) const {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    return at;
}

std::size_t Style::ws_begin(std::size_t at) const {
    while (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t'))
        --at;
    return at;
}

bool Style::only_ws(std::size_t a, std::size_t b) const {
    if (a > b || b > text.size())
        return false;
    for (std::size_t k = a; k < b; ++k)
        if (text[k] != ' ' && text[k] != '\t')
            return false;
    return true;
}

std::optional<Fix> Style::ws_fix(std::size_t a, std::size_t b, std::string with) const {
    if (!only_ws(a, b))
        return std::nullopt;
    std::size_t ls = lines.start(lines.line_of(static_cast<std::uint32_t>(a)));
    if (only_ws(ls, a))
        return std::nullopt; // that would touch the indentation
    return edit_fix(a, b, std::move(with));
}

namespace {

// What the checks of one logical line found, by everything they read.
struct CachedLine {
    std::vector<Finding> findings; // positions relative to the key's text
    std::string line;              // the logical line
    bool seen_non_imports = false, seen_docstring = false;
};
constexpr std::size_t max_cached_lines = 50000; // a few files' worth; then it starts again
constexpr std::size_t max_cached_tokens = 4096; // tokens of a logical line that is kept

std::unordered_map<std::string, CachedLine>& line_cache() {
    static std::unordered_map<std::string, CachedLine> cache;
    return cache;
}
std::mutex& line_cache_mutex() {
    static std::mutex m;
    return m;
}

class Driver {
  public:
    Driver(Style& s) : s_(s) {
        for (RuleId id : s.sink.settings().enabled.ids())
            settings_key_.append(reinterpret_cast<const char*>(&id), sizeof id);
        std::size_t doc = s.sink.settings().doc_line_limit.value_or(0);
        settings_key_.append(reinterpret_cast<const char*>(&doc), sizeof doc);
        settings_key_ += '\0';
        // The checks of the enabled rules, each once, in table order.
        for (std::size_t i = 0; i < rule_count; ++i) {
            const Check& c = table::rows[i].check;
            if (!s.sink.on(static_cast<RuleId>(i)))
                continue;
            if (c.kind == Check::Kind::Physical &&
                std::find(physical_.begin(), physical_.end(), c.physical) == physical_.end())
                physical_.push_back(c.physical);
            if (c.kind == Check::Kind::Logical &&
                std::find(logical_.begin(), logical_.end(), c.logical) == logical_.end())
                logical_.push_back(c.logical);
        }
    }

    void run() {
        string_lines();
        physical_lines();
        if (!logical_.empty())
            logical_lines();
    }

  private:
    Style& s_;
    std::vector<PhysicalCheck> physical_;
    std::vector<LogicalCheck> logical_;

    void string_lines() {
        s_.in_string.assign(s_.lines.count(), 0);
        for (const Token& t : s_.toks)
            if (t.kind == Tok::String && t.end_line > t.start_line)
                for (std::uint32_t l = t.start_line; l < t.end_line; ++l)
                    s_.in_string[l] = 1;
    }

    // The indentation character after each physical line: pycodestyle checks a logical line
    // when it has read its last physical line, with the character as it is then.
    std::vector<char> indent_char_after_;

    void physical_lines() {
        std::size_t total = s_.lines.count();
        indent_char_after_.assign(total, 0);
        for (std::size_t l = 0; l < total; ++l) {
            std::string_view with_break = s_.lines.with_break(l);
            // A text ending with a line break has no further (empty) line of its own.
            if (l == total - 1 && with_break.empty() && l == 0)
                return; // empty text
            if (!s_.indent_char && !with_break.empty() &&
                (with_break[0] == ' ' || with_break[0] == '\t'))
                s_.indent_char = with_break[0];
            for (PhysicalCheck check : physical_)
                check(s_, l);
            // After a line whose indentation mixes in the other character, that line's first
            // character counts as the indentation character (whether E101 reports or not).
            for (char c : with_break) {
                if (c != ' ' && c != '\t')
                    break;
                if (c != s_.indent_char) {
                    s_.indent_char = with_break[0];
                    break;
                }
            }
            indent_char_after_[l] = s_.indent_char;
        }
    }

    static void mute(std::string& s) {
        if (s.empty())
            return;
        char q = s.back();
        std::size_t start = s.find(q) + 1;
        std::size_t end = s.size() - 1;
        if (s.size() >= 3 && (s.ends_with("\"\"\"") || s.ends_with("'''"))) {
            start += 2;
            end -= 2;
        }
        for (std::size_t k = start; k < end && k < s.size(); ++k)
            s[k] = 'x';
    }

    Logical build(std::size_t first, std::size_t last) const {
        Logical lg;
        lg.first = first;
        lg.last = last;
        bool have_prev = false;
        std::size_t prev_end = 0;
        std::uint32_t prev_line = 0;
        for (std::size_t i = first; i < last; ++i) {
            const Token& t = s_.toks[i];
            if (skip_token(t.kind))
                continue;
            if (lg.mapping.empty())
                lg.mapping.push_back({0, t.start});
            if (t.kind == Tok::Comment) {
                lg.has_comment = true;
                continue;
            }
            std::string piece(s_.tok_text(t));
            if (t.kind == Tok::String)
                mute(piece);
            if (have_prev) {
                if (prev_line != t.start_line) {
                    char prev_char = s_.text[prev_end - 1];
                    if (prev_char == ',' || (!one_of(prev_char, "{[(") && !py_in(piece, "}])")))
                        piece.insert(piece.begin(), ' ');
                } else if (prev_end != t.start) {
                    piece.insert(0, s_.text.substr(prev_end, t.start - prev_end));
                }
            }
            lg.line += piece;
            lg.mapping.push_back({lg.line.size(), t.end});
            have_prev = true;
            prev_end = t.end;
            // A token ending right at a line break still ends on its own line.
            prev_line = s_.end_line(t);
        }
        return lg;
    }

    void logical_lines() {
        int parens = 0;
        std::size_t first = 0;
        std::size_t count = 0;
        for (std::size_t i = 0; i < s_.toks.size(); ++i) {
            const Token& t = s_.toks[i];
            if (t.kind == Tok::EndMarker || s_.sink.stopped())
                break;
            if (t.kind == Tok::Dedent && t.start >= s_.text.size())
                continue; // at the end of the text
            ++count;
            if (t.kind == Tok::Op) {
                char c = s_.text[t.start];
                if (t.end - t.start == 1 && one_of(c, "([{"))
                    ++parens;
                else if (t.end - t.start == 1 && one_of(c, ")]}"))
                    --parens;
            } else if (parens == 0 && (t.kind == Tok::Newline || t.kind == Tok::Nl)) {
                if (t.kind == Tok::Newline) {
                    check_logical(first, i + 1);
                    s_.blank_before = 0;
                } else if (count == 1) {
                    ++s_.blank_lines;
                    s_.comment_block_start.reset();
                } else {
                    check_logical(first, i + 1);
                }
                first = i + 1;
                count = 0;
            }
        }
    }

    void check_logical(std::size_t first, std::size_t last) {
        // The logical line's text and its mapping to the source are built whole.
        if (s_.sink.out_of_time() ||
            !s_.sink.fits((last - first) * (3 * sizeof(Mapping) + 16) +
                          2 * (s_.toks[last - 1].end - s_.toks[first].start)))
            return;
        std::size_t i0 = first;
        while (i0 < last && skip_token(s_.toks[i0].kind))
            ++i0;
        if (i0 == last) {
            s_.blank_lines = 0;
            return;
        }
        std::size_t start = s_.toks[i0].start;
        std::size_t start_line = s_.lines.line_of(static_cast<std::uint32_t>(start));
        s_.indent_level = expand_indent(
            s_.text.substr(s_.lines.start(start_line), start - s_.lines.start(start_line)));
        if (s_.blank_before < s_.blank_lines)
            s_.blank_before = s_.blank_lines;
        std::size_t last_line = start_line;
        for (std::size_t i = first; i < last; ++i)
            if (!skip_token(s_.toks[i].kind) || s_.toks[i].kind == Tok::Newline)
                last_line = std::max<std::size_t>(last_line, s_.toks[i].end_line);
        if (last_line < indent_char_after_.size())
            s_.indent_char = indent_char_after_[last_line];

        // The findings of a logical line depend only on what the key holds, except for a
        // definition's (its blank lines look at the lines around it). A very long line is not
        // kept (its key would be as long), nor are the lines of a text longer than the cache
        // (they would only push one another out).
        std::string_view head = s_.tok_text(s_.toks[i0]);
        bool cacheable = head != "def" && head != "class" && head != "async" && head != "@" &&
                         last - first <= max_cached_tokens && s_.lines.count() <= max_cached_lines;
        std::string key;
        std::size_t span = 0;
        if (cacheable) {
            span = key_of(first, last, start_line, last_line, key);
            if (const CachedLine* hit = lookup(key)) {
                for (const Finding& f : hit->findings) {
                    Finding g = f;
                    g.range->start += span;
                    g.range->end += span;
                    if (g.fix)
                        for (Edit& e : g.fix->edits) {
                            e.start += span;
                            e.end += span;
                        }
                    s_.sink.replay(std::move(g));
                }
                s_.seen_non_imports = hit->seen_non_imports;
                s_.seen_docstring = hit->seen_docstring;
                after_line(hit->line, start_line);
                return;
            }
        }

        Logical lg = build(first, last);
        lg.start_line = start_line;
        lg.last_line = last_line;
        // What the checks report, before "# noqa" comments and the lint's limits drop any.
        std::vector<Finding> raw;
        if (cacheable)
            s_.sink.capture(&raw);
        for (LogicalCheck check : logical_)
            check(s_, lg);
        s_.sink.capture(nullptr);
        if (cacheable) {
            CachedLine line;
            for (Finding& f : raw) {
                bool inside = f.range->start >= span;
                if (f.fix)
                    for (const Edit& e : f.fix->edits)
                        inside = inside && e.start >= span;
                if (!inside) {
                    cacheable = false; // found before what the key holds: not kept
                    break;
                }
                f.range->start -= span;
                f.range->end -= span;
                if (f.fix)
                    for (Edit& e : f.fix->edits) {
                        e.start -= span;
                        e.end -= span;
                    }
                line.findings.push_back(std::move(f));
            }
            line.line = lg.line;
            line.seen_non_imports = s_.seen_non_imports;
            line.seen_docstring = s_.seen_docstring;
            if (cacheable)
                store(std::move(key), std::move(line));
        }
        after_line(lg.line, start_line);
    }

    void after_line(const std::string& line, std::size_t start_line) {
        if (!line.empty()) {
            s_.previous_indent_level = s_.indent_level;
            s_.previous_logical = line;
            if (!s_.indent_level)
                s_.previous_unindented_logical = line;
            s_.comment_block_start.reset();
        } else if (s_.blank_lines > 0 || !s_.comment_block_start) {
            s_.comment_block_start = s_.lines.start(start_line);
        }
        s_.blank_lines = 0;
    }

    // ---- the cache of logical lines' findings ----

    // Everything the checks of a logical line read: the settings, the state carried from the
    // lines before, the text from the blank lines and comments above it to its end, and its
    // tokens. Returns where the key's text starts (findings are kept relative to it).
    std::size_t key_of(std::size_t first, std::size_t last, std::size_t start_line,
                       std::size_t last_line, std::string& key) const {
        std::size_t blank = std::min(s_.blank_lines, start_line);
        std::size_t span = s_.lines.start(start_line - blank);
        if (s_.comment_block_start)
            span = std::min(span, *s_.comment_block_start);
        span = std::min<std::size_t>(span, s_.toks[first].start);
        std::size_t end = std::max<std::size_t>(s_.lines.end(last_line), s_.toks[last - 1].end);
        auto put = [&](std::uint64_t v) {
            key.append(reinterpret_cast<const char*>(&v), sizeof v);
        };
        key.reserve(settings_key_.size() + (end - span) + 12 * (last - first) + 96);
        key += settings_key_;
        std::string_view prev = s_.previous_logical;
        key += s_.indent_char;
        key += static_cast<char>(prev.empty() | prev.starts_with("@") << 1 |
                                 prev.ends_with(":") << 2 | s_.seen_non_imports << 3 |
                                 s_.seen_docstring << 4 | (start_line == 0) << 5 |
                                 (s_.previous_unindented_logical.starts_with("def ") ||
                                  s_.previous_unindented_logical.starts_with("class "))
                                     << 6);
        put(s_.previous_indent_level);
        put(s_.blank_lines);
        put(s_.blank_before);
        put(s_.comment_block_start ? *s_.comment_block_start - span + 1 : 0);
        put(last - first);
        for (std::size_t i = first; i < last; ++i) {
            const Token& t = s_.toks[i];
            key += static_cast<char>(t.kind);
            put((std::uint64_t{t.start - span} << 32) | (t.end - span));
        }
        key.append(s_.text.substr(span, end - span));
        return span;
    }

    const CachedLine* lookup(const std::string& key) {
        std::lock_guard<std::mutex> lock(line_cache_mutex());
        auto& cache = line_cache();
        auto it = cache.find(key);
        if (it == cache.end())
            return nullptr;
        hit_ = it->second;
        return &hit_;
    }

    void store(std::string key, CachedLine line) {
        std::lock_guard<std::mutex> lock(line_cache_mutex());
        auto& cache = line_cache();
        if (cache.size() > max_cached_lines)
            cache.clear();
        cache.insert_or_assign(std::move(key), std::move(line));
    }

    std::string settings_key_;
    CachedLine hit_;
};

} // namespace
} // namespace vor::python_lint::detail::style

namespace vor::python_lint::detail {

void forget_style_lines() {
    std::lock_guard<std::mutex> lock(style::line_cache_mutex());
    style::line_cache().clear();
}

void check_style(std::string_view text, const Lines& lines, const Tokenized& tokens, Sink& sink) {
    if (text.empty())
        return;
    style::Style s(text, lines, tokens, sink);
    style::Driver(s).run();
}

} // namespace vor::python_lint::detail
