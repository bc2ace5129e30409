// The engine: runs the checks of the enabled rules on one text, honours "# noqa" comments and
// applies safe fixes in passes.
#include <algorithm>
#include <array>
#include <map>
#include <unordered_map>

#include "checks.hpp"
#include "flakes/tree.hpp"
#include "rule_table.hpp"
#include "tokenizer.hpp"
#include "vor/flat_tree.hpp"
#include "vor/python_lint.hpp"
#include "vor/tree_cache.hpp"

extern "C" const TSLanguage* tree_sitter_python(void);

namespace vor::python_lint {
namespace detail {

void Sink::report(RuleId id, std::size_t start, std::size_t end, std::string message,
                  std::optional<Fix> fix) {
    if (!settings_.enabled.contains(id))
        return;
    Finding f;
    f.rule = id;
    f.range = TextRange{start, std::max(start, end)};
    f.message = std::move(message);
    f.level = Level::Error;
    if (fix && !fix->edits.empty())
        f.fix = std::move(fix);
    if (raw_)
        raw_->push_back(f);
    add(std::move(f));
}

void Sink::syntax_error(std::size_t start, std::size_t end, std::string message) {
    Finding f;
    f.lint_id = std::string(invalid_syntax);
    f.range = TextRange{start, std::max(start, end)};
    f.message = std::move(message);
    f.level = Level::Error;
    add(std::move(f));
}

void Sink::replay(Finding f) {
    add(std::move(f));
}

void Sink::add(Finding f) {
    if (f.rule && suppressed_ && suppressed_(f))
        return;
    if (limits_.max_findings == SIZE_MAX) {
        // Every finding is kept: each takes its share of the memory (thrice its size: the list
        // grows by doubling, and holds the old and the new array while it grows).
        std::size_t bytes = 3 * sizeof(Finding) + f.message.capacity();
        if (f.fix)
            for (const Edit& e : f.fix->edits)
                bytes += sizeof(Edit) + e.content.capacity();
        if (take(bytes))
            out_.push_back(std::move(f));
        return;
    }
    if (limits_.max_findings == 0)
        return;
    Kept k{f.range ? f.range->start : 0, seq_++, std::move(f)};
    if (kept_.size() == limits_.max_findings) {
        if (!(k < kept_.front()))
            return;
        std::pop_heap(kept_.begin(), kept_.end());
        kept_.back() = std::move(k);
    } else {
        kept_.push_back(std::move(k));
    }
    std::push_heap(kept_.begin(), kept_.end());
}

void Sink::finish() {
    std::stable_sort(out_.begin(), out_.end(), [](const Finding& a, const Finding& b) {
        return (a.range ? a.range->start : 0) < (b.range ? b.range->start : 0);
    });
    std::sort_heap(kept_.begin(), kept_.end());
    for (Kept& k : kept_)
        out_.push_back(std::move(k.finding));
    kept_.clear();
}

Fix edit_fix(std::size_t start, std::size_t end, std::string content, Applicability applicability) {
    Fix f;
    f.applicability = applicability;
    f.edits.push_back(Edit{start, end, std::move(content)});
    return f;
}

namespace {

// "# noqa" (every code) or "# noqa: E501,F401" (those codes and codes they begin).
struct Directive {
    bool all = false;
    std::vector<std::string> codes;
};

std::optional<Directive> parse_noqa(std::string_view comment) {
    for (std::size_t h = comment.find('#'); h != std::string_view::npos;
         h = comment.find('#', h + 1)) {
        std::size_t p = h + 1;
        while (p < comment.size() && (comment[p] == ' ' || comment[p] == '\t'))
            ++p;
        if (p + 4 > comment.size())
            continue;
        std::string word(comment.substr(p, 4));
        for (char& c : word)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (word != "noqa")
            continue;
        p += 4;
        if (p < comment.size() && is_name_char(static_cast<unsigned char>(comment[p])))
            continue;
        Directive d;
        if (p < comment.size() && comment[p] == ':') {
            ++p;
            while (true) {
                while (p < comment.size() &&
                       (comment[p] == ' ' || comment[p] == '\t' || comment[p] == ','))
                    ++p;
                std::size_t s = p;
                while (p < comment.size() && comment[p] >= 'A' && comment[p] <= 'Z')
                    ++p;
                std::size_t digits = p;
                while (p < comment.size() && comment[p] >= '0' && comment[p] <= '9')
                    ++p;
                if (p == s || digits == s || digits == p)
                    break;
                d.codes.emplace_back(comment.substr(s, p - s));
            }
        }
        d.all = d.codes.empty();
        return d;
    }
    return std::nullopt;
}

bool covers(const Directive& d, std::string_view code) {
    if (d.all)
        return true;
    for (const auto& c : d.codes)
        if (code.starts_with(c))
            return true;
    return false;
}

bool any_enabled(const Settings& s, char letter0, char letter1) {
    for (RuleId id : s.enabled.ids()) {
        char c = rule(id).code[0];
        if (c == letter0 || c == letter1)
            return true;
    }
    return false;
}

// The last trees of a few recent texts: the editor lints nearly the same text again and again.
vor::tree_cache::TreeCache& tree_cache() {
    static vor::tree_cache::TreeCache cache(tree_sitter_python(), 4, std::size_t{8} << 20);
    return cache;
}

// What the tree's copy takes per node.
constexpr std::size_t flat_bytes_per_node = sizeof(flakes::FlatTree::Item) + sizeof(std::uint32_t);

// The flattened tree of a text, made from a recent text's where the texts agree (the very same
// tree when the text is the same). None when the parse fails, or when the sink's deadline or
// memory runs out first (the sink is then stopped).
std::shared_ptr<const flakes::FlatTree> flat_tree(std::string_view source, Sink& sink) {
    auto parse = tree_cache().reparse(source, {sink.deadline(), sink.memory_left()});
    if (!parse.tree) {
        sink.stop(); // given up at the deadline or the memory's end (or unparsable: never)
        return nullptr;
    }
    TSNode root = ts_tree_root_node(parse.tree.get());
    if (!sink.take(parse.bytes) ||
        !sink.take(std::size_t{ts_node_descendant_count(root)} * flat_bytes_per_node))
        return nullptr;
    auto old = std::static_pointer_cast<const flakes::FlatTree>(parse.previous_data);
    const TSInputEdit& e = parse.edit;
    if (parse.incremental && old && e.start_byte == e.old_end_byte &&
        e.old_end_byte == e.new_end_byte)
        return old; // the same text
    std::shared_ptr<const flakes::FlatTree> tree;
    if (parse.incremental && old)
        tree = std::make_shared<const flakes::FlatTree>(
            root, *old, parse.edit,
            vor::flat_tree::changed_ranges(parse.previous.get(), parse.tree.get()));
    else
        tree = std::make_shared<const flakes::FlatTree>(root);
    tree_cache().attach(source, tree);
    return tree;
}

// The text's "# noqa" comments, by physical line; a multi-line string also takes those of its
// last line.
class Suppressions {
  public:
    Suppressions(std::string_view source, const Lines& lines, const Tokenized& tokens)
        : source_(source), lines_(lines) {
        for (const Token& t : tokens.tokens) {
            if (t.kind == Tok::Comment) {
                if (auto d = parse_noqa(source.substr(t.start, t.end - t.start)))
                    directives_[t.start_line] = std::move(*d);
            } else if (t.kind == Tok::String && t.end_line > t.start_line) {
                for (std::uint32_t l = t.start_line; l < t.end_line; ++l)
                    string_end_[l] = t.end_line;
            }
        }
    }
    bool empty() const { return directives_.empty(); }
    bool covers(const Finding& f) const {
        if (!f.rule || !f.range)
            return false;
        std::size_t line =
            lines_.line_of(static_cast<std::uint32_t>(std::min(f.range->start, source_.size())));
        auto end = string_end_.find(line);
        for (std::size_t l : {line, end == string_end_.end() ? line : std::size_t{end->second}}) {
            auto it = directives_.find(l);
            if (it != directives_.end() && detail::covers(it->second, f.code()))
                return true;
        }
        return false;
    }

  private:
    std::string_view source_;
    const Lines& lines_;
    std::map<std::size_t, Directive> directives_;
    std::unordered_map<std::size_t, std::uint32_t> string_end_;
};

} // namespace
} // namespace detail

LintResult lint(std::string_view source, const Settings& settings, const Limits& limits) {
    using namespace detail;
    LintResult result;
    Sink sink(settings, result.findings, limits);
    Lines lines(source);
    // The token array of the last lint on this thread lends its memory to this one (unless it
    // is large).
    static thread_local std::vector<Token> spare;
    // The tokens may take a quarter of the memory; past that, the text is not checked.
    Tokenized tokens =
        tokenize(source, lines, std::move(spare), limits.memory / 4 / sizeof(Token) + 1);
    Suppressions noqa(source, lines, tokens);
    if (!noqa.empty())
        sink.suppress([&](const Finding& f) { return noqa.covers(f); });
    if (!tokens.truncated && sink.take(tokens.tokens.capacity() * sizeof(Token) +
                                       lines.count() * sizeof(std::uint32_t))) {
        if (any_enabled(settings, 'E', 'W'))
            check_style(source, lines, tokens, sink);
        if (!sink.stopped()) {
            if (auto tree = flat_tree(source, sink)) {
                check_syntax(source, *tree, sink);
                if (any_enabled(settings, 'F', 'F'))
                    check_flakes(source, *tree, sink);
            }
        }
    }
    sink.finish();
    result.complete = !tokens.truncated && !sink.stopped();
    result.memory = sink.memory_taken();
    constexpr std::size_t max_spare_tokens = (std::size_t{16} << 20) / sizeof(Token);
    if (tokens.tokens.capacity() <= max_spare_tokens)
        spare = std::move(tokens.tokens);
    return result;
}

std::vector<Finding> lint(std::string_view source, const Settings& settings) {
    return lint(source, settings, Limits{}).findings;
}

void forget_recent_trees() {
    detail::tree_cache().clear();
    detail::forget_style_lines();
}

namespace {

// The number of syntax errors of a text; none when the limits stop the count.
std::optional<std::size_t> syntax_errors(std::string_view source, const Limits& limits) {
    Settings none;
    std::vector<Finding> out;
    detail::Sink sink(none, out, limits);
    if (auto tree = detail::flat_tree(source, sink))
        detail::check_syntax(source, *tree, sink);
    if (sink.stopped())
        return std::nullopt;
    return out.size();
}

bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80         ? 1
                        : (c >> 5) == 6  ? 2
                        : (c >> 4) == 14 ? 3
                        : (c >> 3) == 30 ? 4
                                         : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

} // namespace

vor::Result<FixOutcome> lint_fix(std::string_view source, const Settings& settings,
                                 const Limits& limits) {
    if (!valid_utf8(source))
        return vor::err("the text is not valid UTF-8");
    FixOutcome out;
    std::string current(source);
    std::map<std::string, std::size_t> applied;
    std::vector<Finding> findings;
    // Every pass needs all of its fixes: only the time and the memory are limited, the memory
    // less what the passes hold meanwhile (the texts and the pass's findings).
    auto within = [&](std::size_t held) {
        Limits l = limits;
        l.max_findings = SIZE_MAX;
        held += current.capacity();
        for (const Finding& f : findings)
            held += sizeof(Finding) + f.message.capacity() +
                    (f.fix ? f.fix->edits.size() * sizeof(Edit) : 0);
        l.memory = limits.memory > held ? limits.memory - held : 0;
        return l;
    };
    std::optional<std::size_t> errors = syntax_errors(current, within(0));
    for (int pass = 0; errors && pass < max_fix_passes; ++pass) {
        LintResult linted = lint(current, settings, within(0));
        if (!linted.complete) {
            out.complete = false;
            break; // a pass that did not see the whole text makes no fix
        }
        findings = std::move(linted.findings);
        struct Candidate {
            const Finding* finding;
            std::size_t start, end;
        };
        std::vector<Candidate> candidates;
        for (const Finding& f : findings) {
            if (!f.rule || !f.fix || f.fix->applicability != Applicability::Safe ||
                !settings.fixable.contains(*f.rule))
                continue;
            const auto& edits = f.fix->edits;
            candidates.push_back({&f, edits.front().start, edits.back().end});
        }
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate& a, const Candidate& b) { return a.start < b.start; });
        // Non-overlapping fixes; touching is allowed only between two real replacements.
        std::vector<const Candidate*> chosen;
        std::optional<std::size_t> last_end;
        bool last_insert = false;
        for (const Candidate& c : candidates) {
            bool insert = c.start == c.end;
            if (last_end &&
                (c.start < *last_end || (c.start == *last_end && (insert || last_insert))))
                continue;
            bool inside = c.end <= current.size();
            for (const Edit& e : c.finding->fix->edits)
                if (e.start > e.end || e.end > current.size())
                    inside = false;
            if (!inside)
                continue;
            chosen.push_back(&c);
            last_end = c.end;
            last_insert = insert;
        }
        if (chosen.empty())
            break;
        std::string next;
        next.reserve(current.size() + 64);
        std::size_t at = 0;
        for (const Candidate* c : chosen) {
            for (const Edit& e : c->finding->fix->edits) {
                next.append(current, at, e.start - at);
                next += e.content;
                at = e.end;
            }
        }
        next.append(current, at, std::string::npos);
        if (next == current)
            break;
        std::optional<std::size_t> next_errors = syntax_errors(next, within(next.capacity()));
        if (!next_errors) {
            out.complete = false;
            break;
        }
        if (*next_errors > *errors)
            break; // this pass would break the code: keep the text before it
        for (const Candidate* c : chosen)
            ++applied[std::string(c->finding->code())];
        current = std::move(next);
        errors = next_errors;
        findings.clear();
        if (linted.memory > within(0).memory / 2)
            break; // the next pass would take about as much again
    }
    if (!errors)
        out.complete = false;
    if (findings.empty()) {
        LintResult last = lint(current, settings, within(0));
        out.remaining = std::move(last.findings);
        out.complete = out.complete && last.complete;
    } else {
        out.remaining = std::move(findings);
    }
    out.source = std::move(current);
    for (auto& [code, n] : applied)
        out.applied.emplace_back(code, n);
    return out;
}

LineIndex::LineIndex(std::string_view text) : text_(text) {
    starts_.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n')
            starts_.push_back(i + 1);
}

LineIndex::Location LineIndex::locate(std::size_t offset) const {
    offset = std::min(offset, text_.size());
    auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
    std::size_t row = static_cast<std::size_t>(it - starts_.begin());
    std::size_t start = starts_[row - 1];
    std::size_t column = 1;
    for (std::size_t i = start; i < offset; ++i)
        if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80)
            ++column;
    return Location{row, column};
}

} // namespace vor::python_lint
