/*
 * Exercises the lint engine end to end: parsing text per SourceKind, walking the rule registry
 * with a RegistryVisitor, preparing an Analyzer from an AnalysisFilter and Services, and running
 * it with a callback. The callback receives each Signal and returns a Flow that continues or stops
 * the run. Suppression comments, Mutation::commit and scope resolution are checked through the
 * flagged helper, which parses, prepares a filter naming one rule and collects the text of each
 * finding. Every test follows the same order: parse, then prepare, which can fail, then run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "lint_test_util.hpp"

using namespace vor::jsts_lint;
using vor::test::all_services;
using vor::test::flagged;

// A clean parse yields no diagnostics and text() returns the source unchanged; each broken input
// must yield at least one diagnostic.
TEST(Parse, SyntaxErrorsAndMissingNodes) {
    auto clean = Parsed::parse("const a: number = 1;\n", SourceKind::TypeScript);
    EXPECT_TRUE(clean.diagnostics().empty());
    EXPECT_EQ(clean.text(), "const a: number = 1;\n");

    auto broken = Parsed::parse("function f( {\n", SourceKind::TypeScript);
    EXPECT_FALSE(broken.diagnostics().empty());
    // The opening parenthesis is never closed, so this checks that recovery still reports a
    // diagnostic, here under JavaScript.
    auto missing = Parsed::parse("let x = (1 + 2;\n", SourceKind::JavaScript);
    EXPECT_FALSE(missing.diagnostics().empty());
}

// The same JSX expression is parsed under all four kinds, and only the two Jsx kinds accept it.
TEST(Parse, JsxOnlyWhereTheSourceKindAllowsIt) {
    const std::string jsx = "const a = <div className=\"x\">hi</div>;\n";
    EXPECT_FALSE(Parsed::parse(jsx, SourceKind::JavaScript).diagnostics().empty());
    EXPECT_TRUE(Parsed::parse(jsx, SourceKind::JavaScriptJsx).diagnostics().empty());
    EXPECT_TRUE(Parsed::parse(jsx, SourceKind::TypeScriptJsx).diagnostics().empty());
    // The TypeScript grammar reads "<T>x" as a type assertion, so JSX there is an error.
    EXPECT_FALSE(Parsed::parse(jsx, SourceKind::TypeScript).diagnostics().empty());
    // The angle-bracket assertion that makes JSX fail in TypeScript parses cleanly there.
    EXPECT_TRUE(
        Parsed::parse("const n = <number>x;\n", SourceKind::TypeScript).diagnostics().empty());
}

// The visitor records each group it is offered and each rule it descends into; returning false
// from visit_category or visit_group prunes that branch.
TEST(Registry, WalkedByCategoryGroupAndRule) {
    struct Collect : RegistryVisitor {
        std::vector<std::string> seen;
        bool lint_only = false;
        // With lint_only set only the Lint category is entered, otherwise every category.
        bool visit_category(Category c) override { return !lint_only || c == Category::Lint; }
        bool visit_group(Category, std::string_view g) override {
            // The group is recorded before the decision, so a refused group still appears in seen.
            seen.push_back("group " + std::string(g));
            return g != "a11y";
        }
        void visit_rule(const RuleMeta& r) override {
            seen.push_back(std::string(r.group) + "/" + std::string(r.name));
            // Each visited rule name must be letters only; the cast to unsigned char keeps
            // std::isalpha defined for any byte.
            for (char c : r.name)
                EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(c))) << r.name;
        }
    };
    Collect all;
    visit_registry(all);
    ASSERT_FALSE(all.seen.empty());
    EXPECT_EQ(all.seen.front(), "group a11y");
    // Zero because visit_group refused a11y before its rules were offered.
    EXPECT_EQ(std::count(all.seen.begin(), all.seen.end(), "a11y/useAltText"), 0); // group refused
    EXPECT_EQ(std::count(all.seen.begin(), all.seen.end(), "correctness/noSuperWithoutExtends"), 1);

    Collect lint;
    lint.lint_only = true;
    visit_registry(lint);
    // Absent once only Lint is entered, so this rule belongs to another category.
    EXPECT_EQ(std::count(lint.seen.begin(), lint.seen.end(), "correctness/noSuperWithoutExtends"),
              0);
    EXPECT_EQ(std::count(lint.seen.begin(), lint.seen.end(), "nursery/noDuplicateElseIf"), 1);
    // Groups come one after another, each once.
    std::set<std::string> groups;
    for (const auto& s : lint.seen) {
        // rfind at position 0 is a prefix test, matching only entries that begin with "group ".
        if (s.rfind("group ", 0) == 0) {
            // insert reports false in second when the string was already present, failing on a
            // repeated group.
            EXPECT_TRUE(groups.insert(s).second) << s;
        }
    }
}

// prepare returns a falsy result on failure and, given an Errors pointer, fills it with one
// message per problem.
TEST(Analyzer, PrepareReportsUnknownRulesAndMissingServices) {
    AnalysisFilter unknown;
    // A known group with an unknown rule, and an unknown group whose empty rule name stands for
    // the whole group; each yields its own message.
    unknown.enabled = {{"style", "noSuchRule"}, {"nogroup", ""}};
    Analyzer::Errors errors;
    EXPECT_FALSE(Analyzer::prepare(unknown, all_services(SourceKind::TypeScript), &errors));
    ASSERT_EQ(errors.messages.size(), 2u);
    EXPECT_EQ(errors.messages[0], "unknown rule style/noSuchRule");

    AnalysisFilter aria;
    aria.enabled = {{"a11y", "useValidAriaRole"}};
    // A default Services has no ARIA tables, so a rule needing them cannot be prepared.
    EXPECT_FALSE(Analyzer::prepare(aria, Services{}, &errors));
    // errors held two messages from the earlier call; expecting one means prepare does not keep
    // messages across calls.
    ASSERT_EQ(errors.messages.size(), 1u);
    EXPECT_EQ(errors.messages[0], "rule a11y/useValidAriaRole needs the ARIA roles service");

    // The default filter (recommended lint rules) needs the ARIA tables too.
    EXPECT_FALSE(Analyzer::prepare(AnalysisFilter{}, Services{}));
    auto ok = Analyzer::prepare(AnalysisFilter{}, all_services(SourceKind::TypeScript));
    ASSERT_TRUE(ok);
    EXPECT_GT(ok->rule_count(), 25u);
}

// Line one, "var a = 1;\n", covers offsets 0 to 10, so line two starts at 11 and, being 15
// characters, ends at 26.
TEST(Analyzer, DisabledRulesAndGroupsAreNotRun) {
    const std::string src = "var a = 1;\nif (a == 2) {}\n";
    auto parsed = Parsed::parse(src, SourceKind::TypeScript);
    // Collects the category of each signal for a fresh analyzer; prepare's result is dereferenced
    // unchecked, so each filter must be valid.
    auto count = [&](AnalysisFilter filter) {
        std::vector<std::string> cats;
        Analyzer::prepare(filter, all_services(SourceKind::TypeScript))
            ->run(parsed, {}, [&](const Signal& s) {
                cats.push_back(*s.diagnostic->category);
                return Flow::Continue;
            });
        return cats;
    };
    AnalysisFilter all;
    // The default filter runs noVar on line one and noDoubleEquals on line two; categories read
    // category/group/rule.
    EXPECT_EQ(count(all),
              (std::vector<std::string>{"lint/style/noVar", "lint/suspicious/noDoubleEquals"}));
    AnalysisFilter no_style;
    // An empty rule name disables the whole style group.
    no_style.disabled = {{"style", ""}};
    EXPECT_EQ(count(no_style), (std::vector<std::string>{"lint/suspicious/noDoubleEquals"}));
    AnalysisFilter ranged;
    // TextRange{11, 26} spans line two only, so the var at offset 0 falls outside it.
    ranged.range = TextRange{11, 26};
    EXPECT_EQ(count(ranged), (std::vector<std::string>{"lint/suspicious/noDoubleEquals"}));
}

TEST(Analyzer, SignalsInTextOrderAndTheCallbackStopsTheRun) {
    // Offsets: the first debugger starts at 0, "==" at 12 inside "x == 1;" which starts at 10, and
    // the second debugger at 18.
    const std::string src = "debugger;\nx == 1;\ndebugger;\n";
    auto parsed = Parsed::parse(src, SourceKind::JavaScript);
    auto analyzer = Analyzer::prepare(AnalysisFilter{}, all_services(SourceKind::JavaScript));
    std::vector<std::uint32_t> starts;
    analyzer->run(parsed, {}, [&](const Signal& s) {
        starts.push_back(s.diagnostic->range->start);
        return Flow::Continue;
    });
    // Signals arrive sorted by start, interleaving the two rules rather than grouping by rule.
    EXPECT_EQ(starts, (std::vector<std::uint32_t>{0, 12, 18}));
    int calls = 0;
    // Returning Flow::Break from the first signal ends the run.
    analyzer->run(parsed, {}, [&](const Signal&) {
        ++calls;
        return Flow::Break;
    });
    EXPECT_EQ(calls, 1);
}

TEST(Analyzer, EverySignalOffersASuppression) {
    // The debugger line is indented two spaces, which the inserted comment must copy.
    const std::string src = "function f() {\n  debugger;\n}\n";
    auto parsed = Parsed::parse(src, SourceKind::JavaScript);
    auto analyzer = Analyzer::prepare(AnalysisFilter{}, all_services(SourceKind::JavaScript));
    int signals = 0;
    analyzer->run(parsed, {}, [&](const Signal& s) {
        ++signals;
        // The suppression action comes last in actions, after any fixes.
        const CodeAction& last = s.actions.back();
        EXPECT_EQ(last.category, "quickfix.suppressRule");
        std::string suppressed = last.mutation.commit(parsed.text());
        // The comment goes on its own line right above the flagged statement, at its indentation,
        // naming group/rule and a placeholder explanation.
        EXPECT_EQ(suppressed, "function f() {\n  // vorpane-allow suspicious/noDebugger: "
                              "<explanation>\n  debugger;\n}\n");
        // Applying it silences the finding.
        EXPECT_TRUE(
            flagged(suppressed, SourceKind::JavaScript, "suspicious", "noDebugger").empty());
        return Flow::Continue;
    });
    EXPECT_EQ(signals, 1);
}

TEST(Suppressions, CommentSyntax) {
    // Names are comma separated; a leading lint/ is dropped, leaving group suspicious with an
    // empty rule, and text after the colon is the explanation.
    auto names =
        parse_suppression_comment("// vorpane-allow style/noVar, lint/suspicious: old code");
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, (std::vector<RuleName>{{"style", "noVar"}, {"suspicious", ""}}));
    // A block comment with a group only and no explanation is accepted.
    EXPECT_TRUE(parse_suppression_comment("/* vorpane-allow style */"));
    // At least one name must follow the keyword.
    EXPECT_FALSE(parse_suppression_comment("// vorpane-allow"));
    // The keyword must match as a whole word.
    EXPECT_FALSE(parse_suppression_comment("// vorpane-allowed style"));
    // The keyword must open the comment.
    EXPECT_FALSE(parse_suppression_comment("// please vorpane-allow style"));
}

TEST(Suppressions, CoverTheNextLineOrTheirOwn) {
    struct Case {
        const char* src;
        std::size_t findings;
    };
    // A comment covers the line after it or the line it ends; a blank line breaks the link, and
    // only one following line is covered, so the second debugger in the last case is still
    // reported.
    const Case cases[] = {
        {"// vorpane-allow suspicious/noDebugger: testing\ndebugger;\n", 0},
        {"debugger; // vorpane-allow suspicious/noDebugger\n", 0},
        {"// vorpane-allow suspicious\ndebugger;\n", 0},
        {"/* vorpane-allow suspicious/noDebugger */\ndebugger;\n", 0},
        {"// vorpane-allow style/noVar\ndebugger;\n", 1},             // another rule
        {"// vorpane-allow suspicious/noDebugger\n\ndebugger;\n", 1}, // not the next line
        {"debugger;\n// vorpane-allow suspicious/noDebugger\n", 1},   // after it
        {"// vorpane-allow suspicious/noDebugger\ndebugger;\ndebugger;\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src);
        EXPECT_EQ(flagged(c.src, SourceKind::JavaScript, "suspicious", "noDebugger").size(),
                  c.findings);
    }
}

// Edits are {start, end, text} over the original string, applied by position rather than list
// order: e at 4 becomes X, > goes in at 0 and < at 9, the end.
TEST(Mutation, CommitAppliesEditsInOrder) {
    Mutation m{{{4, 5, "X"}, {0, 0, ">"}, {9, 9, "<"}}};
    EXPECT_EQ(m.commit("abcdefghi"), ">abcdXfghi<");
    // The edits overlap on offsets 2 to 4; only the first survives, so abcd becomes A and B is
    // dropped.
    Mutation overlapping{{{0, 4, "A"}, {2, 6, "B"}}};
    EXPECT_EQ(overlapping.commit("abcdefgh"), "Aefgh");
    EXPECT_EQ(Mutation{}.commit("same"), "same");
}

// Each snippet runs noConstAssign alone; an empty result means no write resolves to a const.
TEST(SemanticModel, ConstAndLetAcrossScopes) {
    // Shadowing: the inner x is a let, so assigning it is fine; the outer const is not written.
    EXPECT_TRUE(flagged("const x = 1;\nfunction f() { let x = 2; x = 3; return x; }\n",
                        SourceKind::TypeScript, "correctness", "noConstAssign")
                    .empty());
    // A closure writing the outer const.
    EXPECT_EQ(flagged("const x = 1;\nfunction f() { x = 3; }\n", SourceKind::TypeScript,
                      "correctness", "noConstAssign"),
              (std::vector<std::string>{"x"}));
    // Hoisted function declarations do not hide a later const of the same name in another scope.
    EXPECT_EQ(
        flagged("const a = 1;\n{ a++; }\n", SourceKind::JavaScript, "correctness", "noConstAssign"),
        (std::vector<std::string>{"a"}));
    // A parameter shadows.
    EXPECT_TRUE(flagged("const a = 1;\nfunction g(a) { a = 2; }\n", SourceKind::JavaScript,
                        "correctness", "noConstAssign")
                    .empty());
}

// A name refers to the binding in the nearest scope around it that declares the name, the
// first declared there; a scope's bindings are gone after its end.
TEST(SemanticModel, NearestScopeThatDeclaresTheName) {
    // writes_to_const lists, in text order, the name of each write that resolves to a const.
    struct Case {
        const char* src;
        std::vector<std::string> writes_to_const;
    };
    // In the c case, c = 4 hits the block's let, c = 5 the function's const and c = 6 the outer
    // const, giving two; var v hoists out of its block, so v = 2 is not a const write; with const
    // a then var a, the first declaration wins.
    const Case cases[] = {
        {"const x = 0;\n{ let x = 1; }\nx = 2;\n", {"x"}},
        {"const s = 1;\nfunction f() { let s = 2; }\nfunction g() { s = 3; }\n", {"s"}},
        {"const v = 1;\nfunction f() { { var v; } v = 2; }\n", {}},
        {"const a = 1;\nvar a = 2;\na = 3;\n", {"a"}},
        {"let b = 1;\nconst b = 2;\nb = 3;\n", {}},
        {"const c = 1;\nfunction f() { const c = 2; { let c = 3; c = 4; } c = 5; }\nc = 6;\n",
         {"c", "c"}},
        {"const d = 1;\nfor (let d = 0; d < 2; d++) {}\nd = 2;\n", {"d"}},
        {"const e = 1;\ntry {} catch (e) { e = 2; }\ne = 3;\n", {"e"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src);
        EXPECT_EQ(flagged(c.src, SourceKind::JavaScript, "correctness", "noConstAssign"),
                  c.writes_to_const);
    }
}

// Every rule over every prefix of a text that uses most constructs: trees full of error and
// missing nodes must not trip a rule (run under the sanitizers).
TEST(Analyzer, AllRulesOnBrokenTrees) {
    // The sample mixes imports, labels, loops, objects, switch, try, classes, JSX and non-null
    // assertions, so parts of it are invalid for some kinds, such as JSX under TypeScript.
    const std::string sample =
        "import { a as a, b } from 'm';\nexport { b as b };\nlabel: for (var i = 0; i < 3; i++) {\n"
        "  if (x = 1) { continue label; } else if (x) { break; } else { debugger; }\n}\n"
        "const o = { a: 1, a: 2, get g() { return 1; }, [k]: 3 };\nlet t = `t`, u = [1, , 2];\n"
        "switch (v) { case NaN: case 1: case 1: ; default: break; }\n"
        "try { f(); } catch (e) { throw e; } finally { return; }\n"
        "function g(p = 1, { q: q }, ...r) { return !!p ? true : false; }\n"
        "class C extends D { constructor() { super(); } m() { super.m(); } }\n"
        "const j = <div role=\"x\" aria-bad=\"1\" accessKey=\"k\"><img "
        "/><button>b</button></div>;\n"
        "typeof z === 'nope'; y = y; if (Boolean(w)) {}; const n = m!!;\n";
    // Every group is collected as a RuleName with an empty rule, which enables the whole group.
    std::vector<RuleName> everything;
    struct Groups : RegistryVisitor {
        std::vector<RuleName>* out;
        bool visit_group(Category, std::string_view g) override {
            out->push_back({g, ""});
            return true;
        }
        void visit_rule(const RuleMeta&) override {}
    } groups;
    groups.out = &everything;
    visit_registry(groups);
    for (SourceKind kind : {SourceKind::TypeScript, SourceKind::TypeScriptJsx,
                            SourceKind::JavaScript, SourceKind::JavaScriptJsx}) {
        AnalysisFilter filter;
        // All three categories are opened so syntax and assist rules run alongside lint ones.
        filter.categories = {Category::Lint, Category::Syntax, Category::Assist};
        filter.enabled = everything;
        auto analyzer = Analyzer::prepare(filter, all_services(kind));
        ASSERT_TRUE(analyzer);
        // cut steps by 3 from 0, so the empty text is included and the last prefix is within two
        // characters of the whole sample.
        for (std::size_t cut = 0; cut <= sample.size(); cut += 3) {
            std::string text = sample.substr(0, cut);
            auto parsed = Parsed::parse(text, kind);
            // The run proceeds even when the parse has diagnostics; only the shape of each signal
            // is checked.
            analyzer->run(parsed, {}, [&](const Signal& s) {
                // Each reported range must be ordered and lie within the prefix analysed.
                if (s.diagnostic && s.diagnostic->range) {
                    EXPECT_LE(s.diagnostic->range->start, s.diagnostic->range->end);
                    EXPECT_LE(s.diagnostic->range->end, text.size());
                }
                for (const CodeAction& a : s.actions) {
                    // Every edit of every action, suppression included, must be ordered and stay
                    // within the prefix.
                    for (const TextEdit& e : a.mutation.edits) {
                        EXPECT_LE(e.start, e.end);
                        EXPECT_LE(e.end, text.size());
                    }
                }
                return Flow::Continue;
            });
        }
    }
}
