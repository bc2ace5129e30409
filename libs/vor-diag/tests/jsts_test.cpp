/*
 * Tests the built-in linter and fixer for JavaScript, TypeScript and their JSX forms. lint gives
 * an empty optional for any other language; otherwise it gives a list of Warning diagnostics whose
 * message starts with the rule name and a colon, on zero-based lines with character columns. fix
 * gives the new text and the count of fixes applied. The tests pin the disabled list of
 * LintConfig, suppression comments, the cap of 200 findings, the cap of 25 fixes per call, the
 * offset conversion in line_char_of and the shared list of recommended rules under concurrent
 * first use.
 */
#include "vor_diag/jsts.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using vor::core::Language;
using vor::core::diagnostic::Diagnostic;
using vor::core::diagnostic::Severity;
using vor::diag::LintConfig;
using namespace vor::core::literals;
namespace jsts = vor::diag::jsts;

namespace vor::core::diagnostic {
void PrintTo(const Diagnostic& d, std::ostream* os) {
    *os << "{" << d.line << ", " << d.start_col << ".." << d.end_col << ", " << d.message << "}";
}
} // namespace vor::core::diagnostic

namespace {

// The rule name is the message up to its first colon; a message without a colon is kept whole,
// since find gives npos and substr then takes everything.
std::vector<std::string> codes(const std::vector<Diagnostic>& list) {
    std::vector<std::string> out;
    for (const Diagnostic& d : list)
        out.push_back(d.message.substr(0, d.message.find(':')));
    return out;
}

std::string repeat(const std::string& line, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += line;
    return out;
}

} // namespace

TEST(JstsLint, OnlyTheFourLanguages) {
    LintConfig config;
    EXPECT_FALSE(jsts::lint(Language::Json, "{}", config).has_value());
    EXPECT_FALSE(jsts::lint(Language::Python, "x == 1\n", config).has_value());
    EXPECT_FALSE(jsts::fix(Language::Css, "a{}", config).has_value());
    for (Language l : {Language::TypeScript, Language::TypeScriptReact, Language::JavaScript,
                       Language::JavaScriptReact}) {
        auto list = jsts::lint(l, "if (a == b) {}\n", config);
        ASSERT_TRUE(list.has_value());
        EXPECT_EQ(codes(*list), std::vector<std::string>{"noDoubleEquals"});
    }
}

TEST(JstsLint, FindingsAsWarnings) {
    auto list =
        jsts::lint(Language::TypeScript, "const s = 'é';\nif (s == 'x') {}\n", LintConfig{});
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0], (Diagnostic{1, 6_char, 8_char, Severity::Warning,
                                      "noDoubleEquals: Use === instead of ==."}));
}

TEST(JstsLint, RangesOverSeveralLinesAndEmptyRanges) {
    // The unreachable code runs over two lines: one character on its first line.
    auto list = jsts::lint(Language::JavaScript, "function f() {\n  return;\n  a();\n  b();\n}\n",
                           LintConfig{});
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].line, 2u);
    EXPECT_EQ((*list)[0].start_col, 2_char);
    EXPECT_EQ((*list)[0].end_col, 3_char);
}

// A parse failure yields an empty list, not none, and fix returns the text unchanged with a count
// of zero.
TEST(JstsLint, SyntaxErrorGivesNothing) {
    LintConfig config;
    auto list = jsts::lint(Language::TypeScript, "let a = 1;\nif (a == {\n", config);
    ASSERT_TRUE(list.has_value());
    EXPECT_TRUE(list->empty());
    auto fixed = jsts::fix(Language::TypeScript, "let a = 1;\nif (a == {\n", config);
    ASSERT_TRUE(fixed.has_value());
    EXPECT_EQ(fixed->text, "let a = 1;\nif (a == {\n");
    EXPECT_EQ(fixed->applied, 0u);
}

TEST(JstsLint, JsxOnlyInJavaScriptReact) {
    const std::string src = "let e = <img src=\"a.png\" />;\nexport default e;\n";
    LintConfig config;
    // Read as plain JavaScript the JSX does not parse, so nothing is found or fixed.
    auto js = jsts::lint(Language::JavaScript, src, config);
    ASSERT_TRUE(js.has_value());
    EXPECT_TRUE(js->empty());
    EXPECT_EQ(jsts::fix(Language::JavaScript, src, config)->applied, 0u);
    auto jsx = jsts::lint(Language::JavaScriptReact, src, config);
    ASSERT_TRUE(jsx.has_value());
    // As JSX, the img without alt text is reported too, but only the let is fixed.
    EXPECT_EQ(codes(*jsx), (std::vector<std::string>{"useConst", "useAltText"}));
    EXPECT_EQ(jsts::fix(Language::JavaScriptReact, src, config)->text,
              "const e = <img src=\"a.png\" />;\nexport default e;\n");
}

TEST(JstsLint, DisabledRulesNeitherReportedNorFixed) {
    const std::string src = "let a = 1;\nif (!!a) { debugger; }\n";
    LintConfig config;
    // "useCon" is only the start of useConst yet switches that rule off as well, so entries match
    // rule names by prefix. The one finding left, the double negation, is the one fix.
    config.disabled = {"useCon", "noDebugger"};
    auto list = jsts::lint(Language::TypeScript, src, config);
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(codes(*list), std::vector<std::string>{"noExtraBooleanCast"});
    auto fixed = jsts::fix(Language::TypeScript, src, config);
    EXPECT_EQ(fixed->text, "let a = 1;\nif (a) { debugger; }\n");
    EXPECT_EQ(fixed->applied, 1u);
}

TEST(JstsLint, SuppressionCommentSilences) {
    // The suppression comment on the line before silences the rule it names, for both lint and
    // fix.
    const std::string src =
        "// vorpane-allow style/useConst: kept for the demo\nlet a = 1;\nexport { a };\n";
    auto list = jsts::lint(Language::TypeScript, src, LintConfig{});
    ASSERT_TRUE(list.has_value());
    EXPECT_TRUE(list->empty());
    auto fixed = jsts::fix(Language::TypeScript, src, LintConfig{});
    EXPECT_EQ(fixed->text, src);
    EXPECT_EQ(fixed->applied, 0u);
}

TEST(JstsLint, At200Findings) {
    std::string src = repeat("debugger;\n", 250);
    auto list = jsts::lint(Language::JavaScript, src, LintConfig{});
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 200u);
    EXPECT_EQ(list->front().line, 0u);
    EXPECT_EQ(list->back().line, 199u);
}

TEST(JstsFix, PassesAreCappedAt25AndCanContinue) {
    std::string src;
    for (int i = 0; i < 30; ++i)
        src += "let v" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    auto first = jsts::fix(Language::TypeScript, src, LintConfig{});
    ASSERT_TRUE(first.has_value());
    // One call applies at most 25 fixes, v0 to v24, and leaves v25 as let. A second call does the
    // other 5, and a third finds nothing and keeps the text, so repeated calls reach a fixed
    // point.
    EXPECT_EQ(first->applied, 25u);
    EXPECT_NE(first->text.find("const v24 = 24;"), std::string::npos);
    EXPECT_NE(first->text.find("let v25 = 25;"), std::string::npos);
    auto second = jsts::fix(Language::TypeScript, first->text, LintConfig{});
    EXPECT_EQ(second->applied, 5u);
    EXPECT_EQ(second->text.find("let "), std::string::npos);
    auto third = jsts::fix(Language::TypeScript, second->text, LintConfig{});
    EXPECT_EQ(third->applied, 0u);
    EXPECT_EQ(third->text, second->text);
}

TEST(JstsFix, SeveralRulesInTurn) {
    const std::string src = "let a = `x`;;\nouter: for (const b of [a]) { if (!!b) { break; } }\n";
    auto fixed = jsts::fix(Language::TypeScript, src, LintConfig{});
    ASSERT_TRUE(fixed.has_value());
    EXPECT_EQ(fixed->text, "const a = \"x\";\nfor (const b of [a]) { if (b) { break; } }\n");
    // Five fixes: let to const, the template literal with no substitutions to a quoted string, the
    // extra semicolon, the unused label and the double negation.
    EXPECT_EQ(fixed->applied, 5u);
}

TEST(JstsFix, NeverTakesUnsafeFixesOrSuppressions) {
    const std::string src = "var a = 1;\nif (a == 2) { debugger; }\n";
    // No fix is taken for any finding here, so the text comes back as it was.
    auto fixed = jsts::fix(Language::JavaScript, src, LintConfig{});
    EXPECT_EQ(fixed->text, src);
    EXPECT_EQ(fixed->applied, 0u);
}

TEST(JstsLint, LineCharOf) {
    EXPECT_EQ(jsts::line_char_of("ab\ncd", 4), (std::pair<std::size_t, std::size_t>{1, 1}));
    EXPECT_EQ(jsts::line_char_of("ab\ncd", 99), (std::pair<std::size_t, std::size_t>{1, 2}));
    EXPECT_EQ(jsts::line_char_of("\xC3\xA9x", 3), (std::pair<std::size_t, std::size_t>{0, 2}));
    EXPECT_EQ(jsts::line_char_of("a\r\nb", 2), (std::pair<std::size_t, std::size_t>{0, 2}));
    EXPECT_EQ(jsts::line_char_of("", 0), (std::pair<std::size_t, std::size_t>{0, 0}));
}

TEST(JstsRules, RecommendedListIncludesEveryGroupButOnlyLint) {
    const auto& rules = jsts::recommended_rules();
    auto has = [&](std::string_view g, std::string_view r) {
        return std::find(rules.begin(), rules.end(), jsts::RuleFilter{g, r}) != rules.end();
    };
    EXPECT_TRUE(has("nursery", "noDuplicateElseIf"));
    EXPECT_TRUE(has("a11y", "useAltText"));
    EXPECT_TRUE(has("style", "useConst"));
    // The recommended list holds lint rules of every group, nursery included, but leaves out a
    // rule that is a syntax check.
    EXPECT_FALSE(has("correctness", "noSuperWithoutExtends")); // a syntax check
}

TEST(JstsRules, BuiltOnceUnderConcurrentFirstUse) {
    // Sixteen threads each count themselves ready and then spin on go, so their first calls to
    // recommended_rules start together. Every thread must see the same list address and the same
    // two findings.
    constexpr int threads = 16;
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<const std::vector<jsts::RuleFilter>*> seen(threads);
    std::vector<std::size_t> found(threads);
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i) {
        pool.emplace_back([&, i] {
            ++ready;
            while (!go.load())
                std::this_thread::yield();
            seen[i] = &jsts::recommended_rules();
            found[i] =
                jsts::lint(Language::TypeScript, "var x = 1;\nx == 2;\n", LintConfig{})->size();
        });
    }
    while (ready.load() < threads)
        std::this_thread::yield();
    go = true;
    for (auto& t : pool)
        t.join();
    for (int i = 0; i < threads; ++i) {
        EXPECT_EQ(seen[i], seen[0]);
        EXPECT_EQ(found[i], 2u);
    }
    EXPECT_FALSE(seen[0]->empty());
}
