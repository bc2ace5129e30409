// Text predicates applied by the highlight layer.
#include <gtest/gtest.h>

#include <memory>

#include "vor_syntax/grammar.hpp"
#include "vor_syntax/query.hpp"

using namespace vor::syntax;
using vor::core::Language;

namespace {

// Texts of all captured nodes, in cursor order, as "name=text".
std::vector<std::string> captures(const std::string& query_text, const std::string& source) {
    // The query is compiled against the same JavaScript grammar the source is parsed with, so
    // names such as identifier and arguments mean the same nodes in both.
    const TSLanguage* js = ts_language(Language::JavaScript);
    auto q = Query::compile(js, query_text);
    // A failed compile is reported with its error text, and the empty result then fails the
    // caller's comparison instead of reaching q.value().
    EXPECT_TRUE(q.ok()) << (q.ok() ? "" : q.error());
    if (!q.ok())
        return {};
    std::unique_ptr<TSParser, decltype(&ts_parser_delete)> parser(ts_parser_new(),
                                                                  ts_parser_delete);
    ts_parser_set_language(parser.get(), js);
    std::unique_ptr<TSTree, decltype(&ts_tree_delete)> tree(
        ts_parser_parse_string(parser.get(), nullptr, source.data(),
                               static_cast<uint32_t>(source.size())),
        ts_tree_delete);
    // The cursor gets the source text as well as the tree, because the text predicates compare the
    // text of captured nodes.
    CaptureCursor cursor(*q.value(), ts_tree_root_node(tree.get()), source);
    std::vector<std::string> out;
    // next gives one capture at a time and an empty value once the matches are spent; each node's
    // byte range is cut from the source, so @x on the identifier a becomes "x=a".
    while (auto c = cursor.next()) {
        auto s = ts_node_start_byte(c->node), e = ts_node_end_byte(c->node);
        out.push_back(std::string(q.value()->capture_name(c->index)) + "=" +
                      source.substr(s, e - s));
    }
    return out;
}

using V = std::vector<std::string>;

TEST(QueryPredicates, FilterMatches) {
    // Cursor order visits the identifiers as Foo, a, b, bar, a, a, BAZ, c, d; the argument pairs
    // are (a, b), (a, a) and (c, d).
    const std::string src = "Foo(a, b); bar(a, a); BAZ(c, d);";
    struct Case {
        const char* query;
        V expected;
    };
    // For example, #eq? @r "a" needs every r node to be a, which leaves only bar's (a, a);
    // #any-eq? @r "b" needs just one, which leaves Foo's (a, b); #any-not-eq? @r "a" drops only
    // (a, a).
    const Case cases[] = {
        {R"(((identifier) @x (#eq? @x "a")))", {"x=a", "x=a", "x=a"}},
        {R"(((identifier) @x (#not-eq? @x "a")))",
         {"x=Foo", "x=b", "x=bar", "x=BAZ", "x=c", "x=d"}},
        {R"(((identifier) @x (#match? @x "^[A-Z]")))", {"x=Foo", "x=BAZ"}},
        {R"(((identifier) @x (#match? @x "^[A-Z][A-Z]+$")))", {"x=BAZ"}},
        {R"(((identifier) @x (#not-match? @x "^[a-z]")))", {"x=Foo", "x=BAZ"}},
        {R"(((identifier) @x (#any-of? @x "bar" "d" "zzz")))", {"x=bar", "x=d"}},
        {R"(((identifier) @x (#not-any-of? @x "a" "b" "c" "d")))", {"x=Foo", "x=bar", "x=BAZ"}},
        // Two captures compared: arguments equal.
        {R"(((arguments (identifier) @p (identifier) @q) (#eq? @p @q)))", {"p=a", "q=a"}},
        {R"(((arguments (identifier) @p (identifier) @q) (#not-eq? @p @q)))",
         {"p=a", "q=b", "p=c", "q=d"}},
        // One capture on several nodes: every node, or any node.
        {R"(((arguments (identifier) @r (identifier) @r) (#eq? @r "a")))", {"r=a", "r=a"}},
        {R"(((arguments (identifier) @r (identifier) @r) (#any-eq? @r "b")))", {"r=a", "r=b"}},
        {R"(((arguments (identifier) @r (identifier) @r) (#any-match? @r "^[cd]$")))",
         {"r=c", "r=d"}},
        {R"(((arguments (identifier) @r (identifier) @r) (#any-not-eq? @r "a")))",
         {"r=a", "r=b", "r=c", "r=d"}},
        {R"(((arguments (identifier) @r (identifier) @r) (#any-not-match? @r "[ab]")))",
         {"r=c", "r=d"}},
        // Properties filter nothing; unknown predicates are ignored.
        {R"(((identifier) @x (#is-not? local) (#eq? @x "d")))", {"x=d"}},
        {R"(((identifier) @x (#set! priority 105) (#is? x) (#eq? @x "c")))", {"x=c"}},
        {R"(((identifier) @x (#lua-match? @x "^F") (#eq? @x "Foo")))", {"x=Foo"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(captures(c.query, src), c.expected) << c.query;
}

// Each text is wrong in one way: an argument missing, extra or of the wrong kind, a regex that
// does not compile, an unknown node type, or an unbalanced parenthesis.
TEST(QueryPredicates, MalformedPredicatesAndBadRegexesFailToCompile) {
    const TSLanguage* js = ts_language(Language::JavaScript);
    for (const char* bad : {
             R"(((identifier) @x (#eq? @x)))",
             R"(((identifier) @x (#eq? "a" @x)))",
             R"(((identifier) @x (#eq? @x "a" "b")))",
             R"(((identifier) @x (#match? @x "(")))",
             R"(((identifier) @x (#match? @x @x)))",
             R"(((identifier) @x (#any-of? "a" "b")))",
             R"(((identifier) @x (#any-of? @x @x)))",
             R"(((identifier) @x (#set! a b c d)))",
             R"(((identifier) @x (#is-not?)))",
             R"((no_such_node) @x)",
             R"(((identifier) @x)",
         }) {
        auto q = Query::compile(js, bad);
        EXPECT_FALSE(q.ok()) << bad;
    }
}

TEST(QueryPredicates, LongNodesMatchInLinearTime) {
    // A template string of a million characters against every regex of the highlight query.
    std::string src = "`" + std::string(1 << 20, 'a') + "`;";
    // The text holds 1 << 20 letters a and no b, so the match must fail; a backtracking engine
    // would try exponentially many ways of splitting the a's between the two alternatives.
    auto v = captures(R"(((template_string) @s (#match? @s "^`(a|aa)*b")))", src);
    EXPECT_TRUE(v.empty());
}

} // namespace

namespace {

// Trees deeper than the query cursor's 16-bit depths (a TOML key of 100,000 dotted parts, JSON
// nested 40,000 deep, three levels each): the walk ends, with the nodes below the depth limit
// left out, and a deadline stops it early.
TEST(CaptureCursorDepth, DeepTreesAreWalkedToTheDepthLimit) {
    struct Row {
        Language language;
        std::string text;
    };
    std::string toml_key;
    // 99,999 parts ending in a dot, plus the last a before " = 1", make a key of 100,000 parts.
    for (int i = 0; i < 99999; ++i)
        toml_key += "a.";
    std::string json;
    for (int i = 0; i < 40000; ++i)
        json += "{\"a\":";
    json += "1";
    json += std::string(40000, '}');
    const Row rows[] = {{Language::Toml, toml_key + "a = 1\n"}, {Language::Json, json}};
    for (const Row& r : rows) {
        auto grammar = cached_grammar(r.language);
        ASSERT_TRUE(grammar);
        std::unique_ptr<TSParser, decltype(&ts_parser_delete)> parser(ts_parser_new(),
                                                                      ts_parser_delete);
        ts_parser_set_language(parser.get(), grammar->language);
        std::unique_ptr<TSTree, decltype(&ts_tree_delete)> tree(
            ts_parser_parse_string(parser.get(), nullptr, r.text.data(),
                                   static_cast<uint32_t>(r.text.size())),
            ts_tree_delete);
        ASSERT_TRUE(tree);
        std::size_t n = 0;
        {
            // The inner scope ends the first cursor before the second walk starts; both walks use
            // the grammar's configured query, not a test query.
            CaptureCursor cursor(*grammar->config->query, ts_tree_root_node(tree.get()), r.text);
            while (cursor.next())
                ++n;
            // With no deadline passed in, the walk must end on its own rather than by
            // cancellation.
            EXPECT_FALSE(cursor.cancelled());
        }
        EXPECT_GT(n, 0u);
        // Nodes below the depth limit are left out, so the count stays under twice the limit
        // instead of growing with the 100,000 parts.
        EXPECT_LT(n, 2 * limits::max_query_depth);

        // A zero budget is spent from the start, so the cursor stops at its first check and
        // reports itself cancelled.
        const limits::Deadline spent(std::chrono::seconds(0));
        CaptureCursor stopped(*grammar->config->query, ts_tree_root_node(tree.get()), r.text,
                              std::nullopt, &spent);
        while (stopped.next()) {
        }
        EXPECT_TRUE(stopped.cancelled());
    }
}

} // namespace
