// The flattened tree is the same however it was made: afresh on one thread, in chunks on
// several, or from the tree of a recent text that differs a little.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include <pthread.h>
#include <tree_sitter/api.h>

#include "../src/semantic.hpp"
#include "../src/tree.hpp"
#include "vor/flat_tree.hpp"
#include "vor_treesitter/grammars.h"

using namespace vor::jsts_lint;

namespace {

// Every field of every node, and the children lists.
void expect_same(const Tree& a, const Tree& b, const std::string& where) {
    // ASSERT_EQ here returns only from this helper, not from the calling test, so a test that must
    // stop at the first mismatch checks HasFatalFailure afterwards.
    ASSERT_EQ(a.nodes.size(), b.nodes.size()) << where;
    for (std::size_t i = 0; i < a.nodes.size(); ++i) {
        const Node &x = a.nodes[i], &y = b.nodes[i];
        // Types and fields are compared by the text their view() gives, so the two trees only have
        // to name the same type and field, not share one handle.
        bool same = x.start == y.start && x.end == y.end && x.row == y.row &&
                    x.parent == y.parent && x.first_child == y.first_child &&
                    x.child_count == y.child_count && x.subtree_end == y.subtree_end &&
                    x.type.view() == y.type.view() && x.field.view() == y.field.view() &&
                    x.named == y.named && x.error == y.error && x.missing == y.missing;
        // Only the first differing node is reported, with both nodes' types and byte ranges,
        // because the assertion leaves the loop.
        ASSERT_TRUE(same) << where << ": node " << i << " (" << x.type.view() << " " << x.start
                          << "-" << x.end << " vs " << y.type.view() << " " << y.start << "-"
                          << y.end << ")";
    }
    // The children lists are compared as whole arrays, so an equal length in a different order
    // still fails.
    EXPECT_EQ(a.child_ids, b.child_ids) << where;
}

// Each copy numbers its class and function names, so no two copies are alike, and mixes a private
// field, a template string, a line comment, default parameters, a ternary and an arrow function.
std::string sample(int copies) {
    std::string s;
    for (int i = 0; i < copies; ++i) {
        std::string n = std::to_string(i);
        s += "export class Store" + n + " {\n  private items: number[] = [];\n";
        s += "  add(item: number): void {\n    if (item == null) {\n      throw new "
             "Error(`x${item}`);\n";
        s += "    }\n    this.items.push(item); // note\n  }\n}\n";
        s += "function f" + n + "(a, b = [1, 2, {c: 3}]) { return a ? b : () => a + 1; }\n\n";
    }
    return s;
}

TEST(Flatten, InChunksOnSeveralThreadsAsOnOne) {
    std::string text = sample(60);
    TSParser* parser = ts_parser_new();
    ts_parser_set_language(parser, tree_sitter_typescript());
    TSTree* ts = ts_parser_parse_string(parser, nullptr, text.data(),
                                        static_cast<std::uint32_t>(text.size()));
    Tree one, several, deep;
    // The third argument is the grammar index (0 is TypeScript, as in the next test). The call
    // with 0xFFFFFFFFu is the reference, and the calls with 0 and a chunk size of 1 or 7 are
    // compared against it.
    flatten(one, ts_tree_root_node(ts), 0, 0xFFFFFFFFu);
    flatten(several, ts_tree_root_node(ts), 0, 0, 1);
    flatten(deep, ts_tree_root_node(ts), 0, 0, 7);
    expect_same(one, several, "chunks of one node");
    expect_same(one, deep, "chunks of seven nodes");
    ts_tree_delete(ts);
    ts_parser_delete(parser);
}

// The children lists and subtree ends made while copying (from the child counts tree-sitter
// keeps) are those that the parents alone give, in texts with errors and missing nodes too.
TEST(Flatten, ChildrenListsAsTheParentsGiveThem) {
    struct Case {
        std::string text;
        std::uint8_t grammar; // 0 TypeScript, 1 TSX, 2 JavaScript
    };
    // Besides the clean sample, the cases cover unbalanced brackets, broken JSX, an unclosed block
    // comment and an empty text, so error and missing nodes go through the check.
    const Case cases[] = {
        {sample(30), 0},
        {"function f( { if (x ] return; }\nclass { a = ; }\nlet y: = 2\n", 0},
        {"const a = <div id={x}>{y ? <b/> : null}</div>;\nconst b = <p>{</p>;\n", 1},
        {"let x = 1 +;\nfor (const [a, {b = 2}] of c) { d`t${e}`; }\n/* open", 2},
        {"", 2},
    };
    // This array is indexed by Case::grammar, so its order must stay TypeScript, TSX, JavaScript.
    const TSLanguage* languages[] = {tree_sitter_typescript(), tree_sitter_tsx(),
                                     tree_sitter_javascript()};
    TSParser* parser = ts_parser_new();
    for (const Case& c : cases) {
        ts_parser_set_language(parser, languages[c.grammar]);
        TSTree* ts = ts_parser_parse_string(parser, nullptr, c.text.data(),
                                            static_cast<std::uint32_t>(c.text.size()));
        // A chunk size of 0 is mapped to the one-walk threshold 0xFFFFFFFFu. Sizes 1 and 7 go with
        // threshold 0, so each text is checked once as one walk and twice in chunks.
        for (std::uint32_t min_chunk : {0u, 1u, 7u}) {
            Tree copied;
            flatten(copied, ts_tree_root_node(ts), c.grammar, min_chunk == 0 ? 0xFFFFFFFFu : 0,
                    min_chunk);
            // link runs over a copy of what flatten produced, and the result must equal the
            // original, so the two must agree on every derived field.
            Tree linked;
            linked.nodes = copied.nodes;
            linked.child_ids = copied.child_ids;
            vor::flat_tree::link(linked.nodes, linked.child_ids);
            expect_same(linked, copied,
                        c.text.substr(0, 20) + " in chunks of " + std::to_string(min_chunk));
        }
        ts_tree_delete(ts);
    }
    ts_parser_delete(parser);
}

// A large tree's syntax errors and comments are collected in parts on several threads: the
// same lists, in the same order, as in one walk.
TEST(Flatten, ErrorsAndCommentsInPartsAsInOneWalk) {
    // Each of the 40 rounds adds a line comment, a block comment and a call broken by "2 +)".
    // Every third round (14 of them) also has " = ;", so there are at least 40 errors and exactly
    // 80 comments.
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "// c" + std::to_string(i) + "\nlet a" + std::to_string(i) +
                (i % 3 == 0 ? " = ;\n" : " = <b>x</b>;\n") + "f(/* d */ 1, 2 +);\n";
    // Only TypeScript (0) and JavaScript (2) are run. The JSX in the text is valid JavaScript
    // here, but it is parsed by the TypeScript grammar too.
    for (std::uint8_t grammar : {0, 2}) {
        TSParser* parser = ts_parser_new();
        ts_parser_set_language(parser,
                               grammar == 0 ? tree_sitter_typescript() : tree_sitter_javascript());
        TSTree* ts = ts_parser_parse_string(parser, nullptr, text.data(),
                                            static_cast<std::uint32_t>(text.size()));
        Tree one, parts;
        // The kind is set before anything is collected, and it is the same for both trees.
        one.kind = parts.kind = grammar == 0 ? SourceKind::TypeScript : SourceKind::JavaScript;
        flatten(one, ts_tree_root_node(ts), grammar);
        flatten(parts, ts_tree_root_node(ts), grammar);
        collect_diagnostics(one, 0xFFFFFFFFu);
        // The two trees are flattened alike; only the collection threshold differs, 0xFFFFFFFFu
        // for one walk and 0 for parts.
        collect_diagnostics(parts, 0);
        ASSERT_GT(one.diagnostics.size(), 40u);
        // Sizes are asserted before the loop so that indexing parts.diagnostics stays in range.
        ASSERT_EQ(one.diagnostics.size(), parts.diagnostics.size());
        for (std::size_t i = 0; i < one.diagnostics.size(); ++i) {
            EXPECT_EQ(one.diagnostics[i].message, parts.diagnostics[i].message) << i;
            EXPECT_EQ(one.diagnostics[i].range, parts.diagnostics[i].range) << i;
        }
        EXPECT_GT(one.comments.size(), 40u);
        EXPECT_EQ(one.comments, parts.comments);
        ts_tree_delete(ts);
        ts_parser_delete(parser);
    }
}

// Runs `f` on a thread with a stack of `bytes` (joined before it returns).
void on_stack_of(std::size_t bytes, std::function<void()> f) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, bytes);
    pthread_t thread;
    // The lambda captures nothing, so it converts to the plain function pointer pthread_create
    // needs. It receives the address of f.
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void* p) -> void* {
                      (*static_cast<std::function<void()>*>(p))();
                      return nullptr;
                  },
                  &f),
              0);
    // Joining before returning keeps f alive for as long as the thread uses its address.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// Trees as deep as they are large, copied on a thread with a small stack: in chunks on several
// threads, and from the tree of the text before a one-character edit, as in one walk afresh.
TEST(Flatten, DeepTreesOnASmallStack) {
    // Nesting 60000 parentheses and chaining 70000 "+1" terms both give trees whose depth grows
    // with their size.
    const std::string texts[] = {
        "x = " + std::string(60000, '(') + "1" + std::string(60000, ')') + ";\n",
        [] {
            std::string t = "x = 1";
            for (int i = 0; i < 70000; ++i)
                t += "+1";
            return t + ";\n";
        }(),
    };
    for (const std::string& text : texts) {
        // 256 << 10 is 262144 bytes, a 256 KiB stack.
        on_stack_of(256 << 10, [&] {
            TSParser* parser = ts_parser_new();
            ts_parser_set_language(parser, tree_sitter_javascript());
            TSTree* ts = ts_parser_parse_string(parser, nullptr, text.data(),
                                                static_cast<std::uint32_t>(text.size()));
            Tree one, chunks;
            flatten(one, ts_tree_root_node(ts), 2, 0xFFFFFFFFu);
            flatten(chunks, ts_tree_root_node(ts), 2, 0, 1000);
            // 180000 is three nodes for each of the 60000 parenthesis levels, so this checks that
            // the text really produced a deep, large tree.
            ASSERT_GT(one.nodes.size(), 180000u);
            expect_same(one, chunks, "in chunks");
            ts_tree_delete(ts);
            ts_parser_delete(parser);

            // Clearing the recent text makes the next parse the base for the edited one. Its
            // result is discarded, because only its being recent matters.
            Parsed::forget_recent();
            Parsed::parse(text, SourceKind::JavaScript);
            std::string edited = text;
            // "2" goes right after the first '1': the innermost "1" becomes "12", or "x = 1"
            // becomes "x = 12".
            edited.insert(text.find('1') + 1, "2");
            Parsed again = Parsed::parse(edited, SourceKind::JavaScript);
            Parsed::forget_recent();
            Parsed fresh = Parsed::parse(edited, SourceKind::JavaScript);
            expect_same(fresh.tree(), again.tree(), "from the text before an edit");
        });
    }
}

TEST(Flatten, FromARecentTextAsAfresh) {
    std::string text = sample(20);
    // The fixed seed repeats the same 120 edits on every run.
    std::mt19937 rng(11);
    const std::string pieces[] = {"x", " ",  "\n", "(", ")", "{",  "}",         "'",
                                  "`", "//", "/*", "1", ";", "=>", "class A {}"};
    Parsed::forget_recent();
    Parsed::parse(text, SourceKind::TypeScript);
    for (int step = 0; step < 120; ++step) {
        std::size_t at = rng() % (text.size() + 1);
        // One step in three cuts up to 11 characters, clamped to what lies after at so the
        // replacement stays inside the text. Otherwise the cut is 0 and the step only inserts.
        std::size_t cut = rng() % 3 == 0 ? std::min<std::size_t>(rng() % 12, text.size() - at) : 0;
        // One step in four inserts nothing, which is a pure deletion, or no change at all when the
        // cut is 0.
        text.replace(at, cut, rng() % 4 == 0 ? "" : pieces[rng() % std::size(pieces)]);
        // No forget_recent comes before this parse, so it starts from the previous step's tree,
        // just as the first step starts from the parse before the loop.
        Parsed again = Parsed::parse(text, SourceKind::TypeScript);
        Parsed::forget_recent();
        Parsed fresh = Parsed::parse(text, SourceKind::TypeScript);
        expect_same(fresh.tree(), again.tree(), "after step " + std::to_string(step));
        ASSERT_EQ(fresh.diagnostics().size(), again.diagnostics().size());
        // A failed ASSERT in expect_same only leaves the helper, so the test stops here instead of
        // piling up failures from later steps.
        if (HasFatalFailure())
            return;
    }
}

// The semantic model of a large tree is resolved in parts on several threads: the same
// bindings, references, reads and writes as in one walk.
TEST(SemanticModel, InPartsOnSeveralThreadsAsInOneWalk) {
    std::string text = sample(40);
    for (int i = 0; i < 30; ++i) {
        std::string n = std::to_string(i);
        // Each function's parameter shadows the const of the same name, and a block-scoped let
        // shadows the parameter d. There are writes by ++, by assignment and from inside a
        // closure, so resolution by scope and read/write marking are both exercised.
        text += "const c" + n + " = 1;\nfunction h" + n + "(c" + n + ", d) {\n  { let d = c" + n +
                "; d++; }\n  for (var k of d) { c" + n + " = k; }\n  return () => { d = 2; };\n}\n";
    }
    Parsed parsed = Parsed::parse(text, SourceKind::TypeScript);
    // Without errors, every node in the comparison comes from well-formed code.
    ASSERT_TRUE(parsed.diagnostics().empty());
    const Tree& tree = parsed.tree();
    // The thresholds follow the same convention as flatten and collect_diagnostics: 0xFFFFFFFFu
    // for one walk, 0 for parts.
    SemanticModel one(tree, 0xFFFFFFFFu), parts(tree, 0);
    ASSERT_EQ(one.bindings().size(), parts.bindings().size());
    for (std::size_t b = 0; b < one.bindings().size(); ++b) {
        const Binding &x = one.bindings()[b], &y = parts.bindings()[b];
        EXPECT_EQ(x.id, y.id);
        EXPECT_EQ(x.reads, y.reads) << x.name;
        EXPECT_EQ(x.writes, y.writes) << x.name;
    }
    // Every node id is checked, not only those in bindings, so a reference resolved differently
    // anywhere fails.
    for (NodeId id = 0; id < tree.size(); ++id) {
        EXPECT_EQ(one.resolved(id), parts.resolved(id)) << id;
        EXPECT_EQ(one.declared_by(id), parts.declared_by(id)) << id;
        EXPECT_EQ(one.is_write(id), parts.is_write(id)) << id;
    }
    std::size_t reads = 0;
    for (const Binding& b : one.bindings())
        reads += b.reads.size();
    // More reads than bindings shows that resolution did happen. Without this, two empty models
    // would also match.
    EXPECT_GT(reads, one.bindings().size()); // the sample has references to resolve
}

} // namespace
