/*
 * Compiles a tree-sitter query and turns its text predicates (the eq, match and any-of families)
 * into per-pattern Predicate records that filter matches by node text. compile collects the
 * predicate steps up to each Done step and parses them, failing on the first bad predicate.
 * satisfies tests every predicate of a match's pattern. CaptureCursor runs the query over a tree,
 * optionally within a byte range and a deadline, and yields only captures of matches that pass,
 * removing the others.
 */
#include "vor_syntax/query.hpp"

#include <re2/re2.h>

#include <algorithm>

namespace vor::syntax {

// `capture` is the tested capture id; `positive` is false for the not- variants.
struct Query::Predicate {
    enum class Kind { EqString, EqCapture, Match, AnyOf };
    Kind kind = Kind::EqString;
    std::uint32_t capture = 0;
    std::uint32_t other = 0; // second capture of EqCapture
    std::string value;       // EqString
    std::shared_ptr<const re2::RE2> regex;
    std::vector<std::string> values; // AnyOf
    bool positive = true;
    bool all_nodes = true; // false for the any- variants: one node suffices
};

namespace {

// Both ends are clamped to the text, so a node outside it yields a shorter or empty slice.
std::string_view node_text(TSNode node, std::string_view text) {
    std::size_t s = std::min<std::size_t>(ts_node_start_byte(node), text.size());
    std::size_t e =
        std::min<std::size_t>(std::max<std::size_t>(ts_node_end_byte(node), s), text.size());
    return text.substr(s, e - s);
}

// Readable name of a query compile error; any other value reads "error".
const char* error_kind(TSQueryError e) {
    switch (e) {
    case TSQueryErrorSyntax:
        return "syntax error";
    case TSQueryErrorNodeType:
        return "unknown node type";
    case TSQueryErrorField:
        return "unknown field";
    case TSQueryErrorCapture:
        return "unknown capture";
    case TSQueryErrorStructure:
        return "impossible pattern";
    case TSQueryErrorLanguage:
        return "incompatible language";
    default:
        return "error";
    }
}

// One predicate step with its resolved text; for a capture step `id` is the capture id.
struct Step {
    TSQueryPredicateStepType type;
    std::string_view text; // capture name or string
    std::uint32_t id;
};

// One predicate of a pattern, or an error text.
vor::Result<std::optional<Query::Predicate>> parse_predicate(const std::vector<Step>& steps,
                                                             std::uint32_t pattern) {
    using P = Query::Predicate;
    // Reads steps[0], so it is used only after the check below has ruled out an empty list.
    auto fail = [&](const std::string& why) {
        return vor::err("pattern " + std::to_string(pattern) + ": #" + std::string(steps[0].text) +
                        " " + why);
    };
    if (steps.empty() || steps[0].type != TSQueryPredicateStepTypeString)
        return vor::err("pattern " + std::to_string(pattern) + ": predicate without a name");
    const std::string_view name = steps[0].text;
    const std::size_t argc = steps.size() - 1;

    // The second argument may be a capture (compare node texts) or a string (compare with a fixed
    // value).
    if (name == "eq?" || name == "not-eq?" || name == "any-eq?" || name == "any-not-eq?") {
        if (argc != 2)
            return fail("takes 2 arguments, got " + std::to_string(argc));
        if (steps[1].type != TSQueryPredicateStepTypeCapture)
            return fail("needs a capture as its first argument");
        P p;
        p.capture = steps[1].id;
        p.positive = name == "eq?" || name == "any-eq?";
        p.all_nodes = !name.starts_with("any-");
        if (steps[2].type == TSQueryPredicateStepTypeCapture) {
            p.kind = P::Kind::EqCapture;
            p.other = steps[2].id;
        } else {
            p.kind = P::Kind::EqString;
            p.value = std::string(steps[2].text);
        }
        return std::optional<P>(std::move(p));
    }
    if (name == "match?" || name == "not-match?" || name == "any-match?" ||
        name == "any-not-match?") {
        if (argc != 2)
            return fail("takes 2 arguments, got " + std::to_string(argc));
        if (steps[1].type != TSQueryPredicateStepTypeCapture)
            return fail("needs a capture as its first argument");
        if (steps[2].type != TSQueryPredicateStepTypeString)
            return fail("needs a string as its second argument");
        re2::RE2::Options options;
        // With logging off, an invalid pattern is reported only through error(), which goes into
        // the message.
        options.set_log_errors(false);
        auto regex = std::make_shared<const re2::RE2>(std::string(steps[2].text), options);
        if (!regex->ok())
            return fail("has an invalid regular expression: " + regex->error());
        P p;
        p.kind = P::Kind::Match;
        p.capture = steps[1].id;
        p.regex = std::move(regex);
        p.positive = name == "match?" || name == "any-match?";
        p.all_nodes = !name.starts_with("any-");
        return std::optional<P>(std::move(p));
    }
    // Always tests every node (see satisfies). With no strings listed, any-of? fails on any node
    // and holds only when the capture has no node.
    if (name == "any-of?" || name == "not-any-of?") {
        if (argc < 1)
            return fail("needs a capture");
        if (steps[1].type != TSQueryPredicateStepTypeCapture)
            return fail("needs a capture as its first argument");
        P p;
        p.kind = P::Kind::AnyOf;
        p.capture = steps[1].id;
        p.positive = name == "any-of?";
        for (std::size_t i = 2; i < steps.size(); ++i) {
            if (steps[i].type != TSQueryPredicateStepTypeString)
                return fail("accepts only strings after its capture");
            p.values.emplace_back(steps[i].text);
        }
        return std::optional<P>(std::move(p));
    }
    // is?, is-not? and set! are checked for argument count but yield nothing that filters matches.
    if (name == "is?" || name == "is-not?") {
        if (argc < 1 || argc > 2)
            return fail("takes 1 or 2 arguments, got " + std::to_string(argc));
        return std::optional<P>();
    }
    if (name == "set!") {
        if (argc < 1 || argc > 3)
            return fail("takes 1 to 3 arguments, got " + std::to_string(argc));
        return std::optional<P>();
    }
    return std::optional<P>(); // an unknown predicate filters nothing
}

// Tests the nodes of one capture in a match. With all, the first failing node gives false;
// otherwise the first passing node gives true. With two nodes and one failing, all gives false and
// any gives true.
template <class F>
bool over_nodes(const TSQueryMatch& m, std::uint32_t capture, bool all, F&& test) {
    for (std::uint16_t i = 0; i < m.capture_count; ++i) {
        if (m.captures[i].index != capture)
            continue;
        bool ok = test(m.captures[i].node);
        if (all && !ok)
            return false;
        if (!all && ok)
            return true;
    }
    return all; // no node: every-node tests hold, any-node tests fail
}

} // namespace

// Fails on a null language, on a query compile error (with its byte offset), or on the first
// invalid predicate of any pattern.
vor::Result<std::shared_ptr<const Query>> Query::compile(const TSLanguage* language,
                                                         std::string_view source) {
    if (language == nullptr)
        return vor::err("no grammar");
    std::uint32_t offset = 0;
    TSQueryError error = TSQueryErrorNone;
    TSQuery* raw = ts_query_new(language, source.data(), static_cast<std::uint32_t>(source.size()),
                                &offset, &error);
    if (raw == nullptr)
        return vor::err(std::string(error_kind(error)) + " at byte " + std::to_string(offset));
    std::shared_ptr<Query> q(new Query());
    // Set at once, so the destructor frees the raw query on every later error return.
    q->query_ = raw;

    const std::uint32_t patterns = ts_query_pattern_count(raw);
    // One list per pattern, indexed later by a match's pattern_index.
    q->predicates_.resize(patterns);
    for (std::uint32_t p = 0; p < patterns; ++p) {
        std::uint32_t count = 0;
        const TSQueryPredicateStep* steps = ts_query_predicates_for_pattern(raw, p, &count);
        std::vector<Step> current;
        for (std::uint32_t i = 0; i < count; ++i) {
            const TSQueryPredicateStep& s = steps[i];
            // A Done step closes the steps gathered so far into one predicate; predicates that
            // filter nothing are not stored.
            if (s.type == TSQueryPredicateStepTypeDone) {
                auto parsed = parse_predicate(current, p);
                if (!parsed.ok())
                    return vor::err(parsed.error());
                if (parsed.value())
                    q->predicates_[p].push_back(std::move(*parsed.value()));
                current.clear();
                continue;
            }
            std::uint32_t len = 0;
            // Capture steps resolve through the capture name table, string steps through the
            // string table.
            const char* text = s.type == TSQueryPredicateStepTypeCapture
                                   ? ts_query_capture_name_for_id(raw, s.value_id, &len)
                                   : ts_query_string_value_for_id(raw, s.value_id, &len);
            current.push_back(Step{s.type, std::string_view(text, len), s.value_id});
        }
    }
    return std::shared_ptr<const Query>(std::move(q));
}

Query::~Query() {
    if (query_ != nullptr)
        ts_query_delete(query_);
}

std::uint32_t Query::capture_count() const {
    return ts_query_capture_count(query_);
}

std::string_view Query::capture_name(std::uint32_t index) const {
    std::uint32_t len = 0;
    const char* name = ts_query_capture_name_for_id(query_, index, &len);
    return std::string_view(name, len);
}

// True when every stored predicate of the match's pattern holds; a pattern with no predicates
// always passes.
bool Query::satisfies(const TSQueryMatch& match, std::string_view text) const {
    if (match.pattern_index >= predicates_.size())
        return true;
    for (const Predicate& p : predicates_[match.pattern_index]) {
        bool ok = true;
        switch (p.kind) {
        case Predicate::Kind::EqString:
            ok = over_nodes(match, p.capture, p.all_nodes, [&](TSNode n) {
                return (node_text(n, text) == p.value) == p.positive;
            });
            break;
        case Predicate::Kind::Match:
            ok = over_nodes(match, p.capture, p.all_nodes, [&](TSNode n) {
                std::string_view t = node_text(n, text);
                return re2::RE2::PartialMatch(re2::StringPiece(t.data(), t.size()), *p.regex) ==
                       p.positive;
            });
            break;
        case Predicate::Kind::AnyOf:
            ok = over_nodes(match, p.capture, true, [&](TSNode n) {
                std::string_view t = node_text(n, text);
                bool found = std::find(p.values.begin(), p.values.end(), t) != p.values.end();
                return found == p.positive;
            });
            break;
        // The k-th node of one capture is compared with the k-th node of the other.
        case Predicate::Kind::EqCapture: {
            // Nodes of the two captures are compared pairwise, in order.
            std::vector<TSNode> a, b;
            for (std::uint16_t i = 0; i < match.capture_count; ++i) {
                if (match.captures[i].index == p.capture)
                    a.push_back(match.captures[i].node);
                if (match.captures[i].index == p.other)
                    b.push_back(match.captures[i].node);
            }
            std::size_t k = 0;
            std::optional<bool> decided;
            for (; k < a.size() && k < b.size(); ++k) {
                bool equal = node_text(a[k], text) == node_text(b[k], text);
                if (equal != p.positive && p.all_nodes) {
                    decided = false;
                    break;
                }
                if (equal == p.positive && !p.all_nodes) {
                    decided = true;
                    break;
                }
            }
            // Without an early decision, the result is true only when both captures had the same
            // number of nodes; 2 and 3 nodes give false.
            ok = decided ? *decided : (k == a.size() && k == b.size());
            break;
        }
        }
        if (!ok)
            return false;
    }
    return true;
}

// The byte range limits which matches are returned, and the start depth is capped at
// max_query_depth.
CaptureCursor::CaptureCursor(const Query& query, TSNode root, std::string_view text,
                             std::optional<std::pair<std::uint32_t, std::uint32_t>> byte_range,
                             const limits::Deadline* deadline)
    : query_(query), text_(text), cursor_(ts_query_cursor_new()), deadline_(deadline) {
    if (byte_range)
        ts_query_cursor_set_byte_range(cursor_, byte_range->first, byte_range->second);
    ts_query_cursor_set_max_start_depth(cursor_, limits::max_query_depth);
    if (deadline_) {
        options_.payload = this;
        // Once the deadline is seen expired, cancelled_ stays set, and returning it stops the
        // cursor.
        options_.progress_callback = [](TSQueryCursorState* state) {
            auto* self = static_cast<CaptureCursor*>(state->payload);
            if (!self->cancelled_ && self->deadline_->expired())
                self->cancelled_ = true;
            return self->cancelled_;
        };
        // The payload is this cursor, so the callback reaches its deadline_ and cancelled_;
        // options_ is a member and lasts as long as the cursor.
        ts_query_cursor_exec_with_options(cursor_, query.raw(), root, &options_);
    } else {
        ts_query_cursor_exec(cursor_, query.raw(), root);
    }
}

CaptureCursor::~CaptureCursor() {
    ts_query_cursor_delete(cursor_);
}

// Returns the next capture of a match that satisfies the predicates, in the order tree-sitter
// yields them, or nullopt at the end or after cancellation.
std::optional<CaptureCursor::Capture> CaptureCursor::next() {
    TSQueryMatch match;
    std::uint32_t index = 0;
    // A cursor stopped by its progress callback would resume on the next call: stay stopped.
    while (!cancelled_ && ts_query_cursor_next_capture(cursor_, &match, &index)) {
        if (!query_.satisfies(match, text_)) {
            // Removing a failing match keeps its other captures from coming up again.
            ts_query_cursor_remove_match(cursor_, match.id);
            continue;
        }
        return Capture{match.captures[index].node, match.captures[index].index};
    }
    return std::nullopt;
}

} // namespace vor::syntax
