// Flagged and clean snippets per rule, and the output of each safe fix.
#include <gtest/gtest.h>

#include "lint_test_util.hpp"

using namespace vor::jsts_lint;
using vor::test::fixed;
using vor::test::flagged;

namespace {

// Short names for the four source kinds used in the tables.
constexpr SourceKind TS = SourceKind::TypeScript;
constexpr SourceKind TSX = SourceKind::TypeScriptJsx;
constexpr SourceKind JS = SourceKind::JavaScript;
constexpr SourceKind JSX = SourceKind::JavaScriptJsx;

// One snippet for one rule under one source kind, with the expected covered texts in text order.
struct Case {
    const char* rule; // "group/rule"
    SourceKind kind;
    std::string src;
    std::vector<std::string> flagged; // the text each finding covers; empty: clean
};

// Splits at the first slash: "style/noVar" gives {"style", "noVar"}; with no slash find returns
// npos, npos + 1 wraps to 0, and both halves are the whole string.
std::pair<std::string, std::string> split(const char* rule) {
    std::string r(rule);
    auto slash = r.find('/');
    return {r.substr(0, slash), r.substr(slash + 1)};
}

using V = std::vector<std::string>;

// Each rule has flagged and clean cases, and some mark its boundaries: noUnreachable joins
// consecutive unreachable statements into one range and ignores hoisted function declarations and
// a bare var, but not a var with an initializer; noUnsafeFinally ignores a break bound to a loop
// or label inside the finally block; noDuplicateCase ignores whitespace and tells 1 from '1';
// noAssignInCondition accepts an assignment in extra parentheses; noExtraNonNullAssertion reports
// the extra !; useConst reports the let keyword and stays quiet when a binding is later written,
// even from a closure.
const Case cases[] = {
    // correctness
    {"correctness/noConstAssign", TS, "const a = 1;\na = 2;\n", V{"a"}},
    {"correctness/noConstAssign", JS, "const a = 1;\na += 2;\n", V{"a"}},
    {"correctness/noConstAssign", JS, "const [a, b] = x;\n[a, b] = [b, a];\n", V{"a", "b"}},
    {"correctness/noConstAssign", JS, "const {a} = x;\n({a} = y);\n", V{"a"}},
    {"correctness/noConstAssign", TS, "for (const k of ks) { k = 1; }\n", V{"k"}},
    {"correctness/noConstAssign", TS, "let a = 1;\na = 2;\nconst b = {v: 1};\nb.v = 2;\n", V{}},
    {"correctness/noConstAssign", TSX, "const a = 1;\nconst el = <div>{a}</div>;\n", V{}},
    {"correctness/noUnreachable", TS, "function f() {\n  return 1;\n  g();\n  h();\n}\n",
     V{"g();\n  h();"}},
    {"correctness/noUnreachable", JS, "for (;;) { break; x(); }\n", V{"x();"}},
    {"correctness/noUnreachable", JS,
     "function f(a) { if (a) { return 1; } else { throw e; } done(); }\n", V{"done();"}},
    {"correctness/noUnreachable", JS, "switch (x) { case 1: return; y(); }\n", V{"y();"}},
    {"correctness/noUnreachable", TS, "function f() { return g();\n function g() { return 1; } }\n",
     V{}},
    {"correctness/noUnreachable", JS, "function f(a) { if (a) return 1; more(); }\n", V{}},
    {"correctness/noUnreachable", JS, "function f() { return t; var t; }\n", V{}},
    {"correctness/noUnreachable", JS, "function f() { return t; var t = 1; }\n", V{"var t = 1;"}},
    {"correctness/noUnsafeFinally", TS, "try {} finally { return 1; }\n", V{"return 1;"}},
    {"correctness/noUnsafeFinally", JS, "for (;;) { try {} finally { break; } }\n", V{"break;"}},
    {"correctness/noUnsafeFinally", JS, "try {} finally { throw new Error('x'); }\n",
     V{"throw new Error('x');"}},
    {"correctness/noUnsafeFinally", JS,
     "try {} finally { for (;;) { break; } function f() { return 1; } }\n", V{}},
    {"correctness/noUnsafeFinally", JS, "try {} finally { out: { break out; } }\n", V{}},
    {"correctness/noSelfAssign", TS, "a = a;\nobj.x.y = obj.x.y;\n", V{"a", "obj.x.y"}},
    {"correctness/noSelfAssign", JS, "a = b;\na.x = a.y;\nf() === f();\nx = x + 1;\n", V{}},
    {"correctness/noInvalidTypeofComparison", TS, "if (typeof x === 'strng') {}\n", V{"'strng'"}},
    {"correctness/noInvalidTypeofComparison", JS, "'nunber' != typeof y;\n", V{"'nunber'"}},
    {"correctness/noInvalidTypeofComparison", JS,
     "typeof x === 'string';\ntypeof y == \"undefined\";\ntypeof z === `bigint`;\ntypeof w === "
     "other;\n",
     V{}},
    {"correctness/noUnusedLabels", TS, "outer: for (;;) { break; }\n", V{"outer"}},
    {"correctness/noUnusedLabels", JS, "a: { f(); }\n", V{"a"}},
    {"correctness/noUnusedLabels", JS, "outer: for (;;) { for (;;) { continue outer; } }\n", V{}},
    {"correctness/noUnusedLabels", JS,
     "outer: for (;;) { const g = () => { x: for (;;) break x; }; break outer; }\n", V{}},
    {"correctness/useIsNan", TS, "if (x === NaN) {}\ny != Number.NaN;\n",
     V{"x === NaN", "y != Number.NaN"}},
    {"correctness/useIsNan", JS, "switch (v) { case NaN: break; }\n", V{"NaN"}},
    {"correctness/useIsNan", JS, "Number.isNaN(x);\nx === NaNa;\nx + NaN;\n", V{}},
    // suspicious
    {"suspicious/noDoubleEquals", TS, "if (a == b) {}\nc != 1;\n", V{"==", "!="}},
    {"suspicious/noDoubleEquals", JS, "a == null;\nnull != b;\na === b;\n", V{}},
    {"suspicious/noDoubleEquals", TSX, "const e = <b>{x == 1}</b>;\n", V{"=="}},
    {"suspicious/noDebugger", TS, "function f() { debugger; }\n", V{"debugger;"}},
    {"suspicious/noDebugger", JS, "const debuggerOn = true;\n", V{}},
    {"suspicious/noDuplicateObjectKeys", TS, "const o = { a: 1, b: 2, a: 3 };\n", V{"a: 3"}},
    {"suspicious/noDuplicateObjectKeys", JS, "({ 'x': 1, x: 2, y, y });\n", V{"x: 2", "y"}},
    {"suspicious/noDuplicateObjectKeys", JS,
     "({ get a() { return 1; }, set a(v) {}, [k]: 1, [k]: 2, b: { b: 1 } });\n", V{}},
    {"suspicious/noDuplicateCase", TS,
     "switch (x) { case 1: break; case 2: break; case 1: break; }\n", V{"1"}},
    {"suspicious/noDuplicateCase", JS, "switch (x) { case a.b: case a . b: }\n", V{"a . b"}},
    {"suspicious/noDuplicateCase", JS, "switch (x) { case 1: case '1': default: }\n", V{}},
    {"suspicious/noAssignInCondition", TS, "if (a = b) {}\nwhile (x = next()) {}\n",
     V{"a = b", "x = next()"}},
    {"suspicious/noAssignInCondition", JS, "do {} while (a = 1);\nconst v = (c = d) ? 1 : 2;\n",
     V{"a = 1", "c = d"}},
    {"suspicious/noAssignInCondition", JS,
     "if ((a = b)) {}\nif (a === b) {}\nwhile (f(x = 1)) {}\n", V{}},
    {"suspicious/noSparseArray", TS, "const a = [1, , 2];\nconst b = [, 1];\n",
     V{"[1, , 2]", "[, 1]"}},
    {"suspicious/noSparseArray", JS, "const a = [1, 2,];\nconst b = [];\n", V{}},
    {"suspicious/noExtraNonNullAssertion", TS, "const v = x!!;\n", V{"!"}},
    {"suspicious/noExtraNonNullAssertion", TSX, "const v = (x!)!.y;\n", V{}},
    {"suspicious/noExtraNonNullAssertion", TS, "const v = x!.y!;\n", V{}},
    // style
    {"style/useConst", TS, "let a = 1;\nconsole.log(a);\n", V{"let"}},
    {"style/useConst", JS, "let {a, b} = o;\nf(a, b);\n", V{"let"}},
    {"style/useConst", JSX, "let a = <br/>;\n", V{"let"}},
    {"style/useConst", JS,
     "let a = 1;\na++;\nlet b;\nb = 2;\nlet c = 1, d;\nlet [e] = x;\n[e] = y;\n", V{}},
    {"style/useConst", JS, "let a = 1;\nfunction f() { a = 2; }\n", V{}},
    {"style/useConst", JS, "for (let i = 0; i < 3; i++) {}\n", V{}},
    {"style/useConst", TS, "for (let x of xs) f(x);\nfor (let k in o) f(k);\n", V{"let", "let"}},
    {"style/useConst", JS, "for (let [a, b] of m) f(a, b);\n", V{"let"}},
    {"style/useConst", JS, "for (let x of xs) x = 1;\nfor (let k in o) { k++; }\n", V{}},
    {"style/useConst", JS, "for (var x of xs) f(x);\nfor (x of xs) f(x);\n", V{}},
    {"style/noVar", TS, "var a = 1;\n", V{"var"}},
    {"style/noVar", JS, "for (var i = 0; ;) {}\n", V{"var"}},
    {"style/noVar", JS, "let a = 1;\nconst variable = 2;\n", V{}},
    {"style/noUnusedTemplateLiteral", TS, "const a = `plain`;\n", V{"`plain`"}},
    {"style/noUnusedTemplateLiteral", JS,
     "const a = `x${y}`;\nconst b = `it's`;\nconst c = `say \"hi\"`;\nconst d = tag`raw`;\nconst e "
     "= `two\nlines`;\n",
     V{}},
    {"style/noUselessRename", TS,
     "import { a as a } from 'm';\nexport { b as b };\nconst { c: c } = o;\n",
     V{"a as a", "b as b", "c: c"}},
    {"style/noUselessRename", JS, "const { d: d = 1 } = o;\n", V{"d: d = 1"}},
    {"style/noUselessRename", JS,
     "import { a as b } from 'm';\nconst { c: e } = o;\nexport { f as g };\n", V{}},
    {"style/noUselessElse", TS, "function f(a) {\n  if (a) { return 1; } else { return 2; }\n}\n",
     V{"else { return 2; }"}},
    {"style/noUselessElse", JS, "for (;;) { if (a) break; else g(); }\n", V{"else g();"}},
    {"style/noUselessElse", JS,
     "if (a) { f(); } else { g(); }\nif (b) { return; } else if (c) { h(); }\n", V{}},
    // complexity
    {"complexity/noExtraBooleanCast", TS,
     "if (!!a) {}\nwhile (Boolean(b)) {}\nconst c = !!d ? 1 : 2;\n", V{"!!a", "Boolean(b)", "!!d"}},
    {"complexity/noExtraBooleanCast", JS, "if (!!!a) {}\n", V{"!!a"}},
    {"complexity/noExtraBooleanCast", JS, "const v = !!a;\nf(Boolean(b));\nif (Boolean(...c)) {}\n",
     V{}},
    {"complexity/noEmptyStatement", TS, "f();;\nfunction g() {};\n", V{";", ";"}},
    {"complexity/noEmptyStatement", JS, "for (;;);\nif (a);\nwhile (b);\n", V{}},
    {"complexity/noUselessTernary", TS,
     "const a = b ? true : false;\nconst c = d ? false : false;\n",
     V{"b ? true : false", "d ? false : false"}},
    {"complexity/noUselessTernary", JS, "const a = b ? 1 : 0;\nconst c = d ? true : e;\n", V{}},
    {"complexity/noUselessCatch", TS, "try { f(); } catch (e) { throw e; }\n", V{"throw e;"}},
    {"complexity/noUselessCatch", JS,
     "try { f(); } catch (e) { log(e); throw e; }\ntry {} catch (e) { throw new Error(e); }\ntry "
     "{} catch { throw x; }\n",
     V{}},
    // a11y
    {"a11y/useAltText", TSX, "const a = <img src=\"x.png\" />;\n", V{"img"}},
    {"a11y/useAltText", JSX, "const a = <input type=\"image\" />;\nconst b = <area></area>;\n",
     V{"input", "area"}},
    {"a11y/useAltText", JSX,
     "const a = <img alt=\"\" />;\nconst b = <img aria-label=\"x\" />;\nconst c = <img {...p} />;\n"
     "const d = <Img />;\nconst e = <input type=\"text\" />;\n",
     V{}},
    {"a11y/useValidAriaProps", TSX,
     "const a = <div aria-labeledby=\"x\" aria-hidden=\"true\" />;\n", V{"aria-labeledby=\"x\""}},
    {"a11y/useValidAriaProps", JSX,
     "const a = <div aria-label=\"x\" aria-describedby=\"y\">t</div>;\n", V{}},
    {"a11y/useValidAriaRole", TSX,
     "const a = <div role=\"datepicker\" />;\nconst b = <div role=\"\" />;\n",
     V{"role=\"datepicker\"", "role=\"\""}},
    {"a11y/useValidAriaRole", JSX,
     "const a = <div role=\"button\" />;\nconst b = <div role=\"tab presentation\" />;\n"
     "const c = <Foo role=\"anything\" />;\n",
     V{}},
    {"a11y/noAccessKey", TSX, "const a = <button type=\"button\" accessKey=\"s\">Save</button>;\n",
     V{"accessKey=\"s\""}},
    {"a11y/noAccessKey", JSX, "const a = <div accesskey=\"s\" />;\n", V{}},
    {"a11y/useButtonType", TSX,
     "const a = <button>Go</button>;\nconst b = <button type=\"bogus\" />;\n",
     V{"button", "\"bogus\""}},
    {"a11y/useButtonType", JSX,
     "const a = <button type=\"submit\">Go</button>;\nconst b = <button {...p} />;\nconst c = "
     "<Button />;\n",
     V{}},
    // nursery
    {"nursery/noDuplicateElseIf", TS, "if (a) {} else if (b) {} else if (a) {}\n", V{"(a)"}},
    {"nursery/noDuplicateElseIf", JS, "if (a) {} else if (b) {} else { if (a) {} }\n", V{}},
};

// A fix expectation: out is the text after the first Always fix, or nullopt when none is offered.
struct FixCase {
    const char* rule;
    SourceKind kind;
    std::string src;
    std::optional<std::string> out; // none: no safe fix is offered
};

// Fixes edit the original text: removing an unused label also drops the whitespace after its
// colon, Boolean(a || b) under ! keeps its parentheses so precedence holds, a plain template
// literal becomes a double-quoted string with its escapes kept, and useConst swaps only the
// keyword of a declaration with several declarators.
const FixCase fix_cases[] = {
    {"correctness/noUnusedLabels", TS, "outer: for (;;) { break; }\n", "for (;;) { break; }\n"},
    {"correctness/noUnusedLabels", JS, "a:\n  { f(); }\n", "{ f(); }\n"},
    {"suspicious/noExtraNonNullAssertion", TS, "const v = x!!.y;\n", "const v = x!.y;\n"},
    {"style/useConst", TS, "let a = 1;\n", "const a = 1;\n"},
    {"style/useConst", JS, "for (let x of xs) f(x);\n", "for (const x of xs) f(x);\n"},
    {"style/useConst", JSX, "export let a = <br/>, b = 2;\n", "export const a = <br/>, b = 2;\n"},
    {"style/noUnusedTemplateLiteral", TS, "f(`plain \\t text`);\n", "f(\"plain \\t text\");\n"},
    {"style/noUselessRename", TS, "import { a as a } from 'm';\n", "import { a } from 'm';\n"},
    {"style/noUselessRename", JS, "export { b as b };\n", "export { b };\n"},
    {"style/noUselessRename", JS, "const { c: c = 1 } = o;\n", "const { c = 1 } = o;\n"},
    {"style/noUselessRename", JS, "({ d: d } = o);\n", "({ d } = o);\n"},
    {"complexity/noExtraBooleanCast", TS, "if (!!a) {}\n", "if (a) {}\n"},
    {"complexity/noExtraBooleanCast", JS, "while (Boolean(a && b)) {}\n", "while (a && b) {}\n"},
    {"complexity/noExtraBooleanCast", JS, "const v = !Boolean(a || b);\n",
     "const v = !(a || b);\n"},
    {"complexity/noExtraBooleanCast", JSX, "const v = !!x ? <a/> : null;\n",
     "const v = x ? <a/> : null;\n"},
    {"complexity/noEmptyStatement", TS, "f();;\n", "f();\n"},
    // Rules whose fixes may change behaviour offer no safe fix.
    {"suspicious/noDoubleEquals", TS, "a == b;\n", std::nullopt},
    {"style/noVar", TS, "var a = 1;\n", std::nullopt},
    {"suspicious/noDebugger", JS, "debugger;\n", std::nullopt},
};

} // namespace

// Each case runs its rule alone through flagged and compares covered texts; a parse failure would
// show as "!parse".
TEST(Rules, FlaggedAndClean) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rule) + " on " + c.src);
        auto [group, rule] = split(c.rule);
        EXPECT_EQ(flagged(c.src, c.kind, group, rule), c.flagged);
    }
}

// fixed defaults to Applicability::Always, so only safe fixes count here.
TEST(Rules, SafeFixes) {
    for (const FixCase& c : fix_cases) {
        SCOPED_TRACE(std::string(c.rule) + " on " + c.src);
        auto [group, rule] = split(c.rule);
        auto out = fixed(c.src, c.kind, group, rule);
        EXPECT_EQ(out, c.out);
        // Each produced fix must itself parse without diagnostics under the same kind.
        if (out) {
            EXPECT_TRUE(Parsed::parse(*out, c.kind).diagnostics().empty()) << *out;
        }
    }
}

// Asking for MaybeIncorrect fixes returns the rewrites the safe run withheld.
TEST(Rules, FixesThatMayChangeBehaviour) {
    EXPECT_EQ(fixed("a == b;\n", TS, "suspicious", "noDoubleEquals", Applicability::MaybeIncorrect),
              "a === b;\n");
    EXPECT_EQ(fixed("var a = 1;\n", TS, "style", "noVar", Applicability::MaybeIncorrect),
              "let a = 1;\n");
    // Removing debugger takes its whole line, indentation and newline included.
    EXPECT_EQ(fixed("f();\n  debugger;\ng();\n", JS, "suspicious", "noDebugger",
                    Applicability::MaybeIncorrect),
              "f();\ng();\n");
    // The negated condition is wrapped in parentheses, so a compound b keeps its meaning.
    EXPECT_EQ(fixed("const a = b ? false : true;\n", JS, "complexity", "noUselessTernary",
                    Applicability::MaybeIncorrect),
              "const a = !(b);\n");
}

// Walks the Lint category, keeps recommended rules, and requires each to have at least one flagged
// and one clean entry in cases.
TEST(Rules, EveryRecommendedLintRuleHasCases) {
    struct Collect : RegistryVisitor {
        std::vector<std::string> names;
        bool visit_category(Category c) override { return c == Category::Lint; }
        void visit_rule(const RuleMeta& r) override {
            if (r.recommended)
                names.push_back(std::string(r.group) + "/" + std::string(r.name));
        }
    } collect;
    visit_registry(collect);
    for (const std::string& name : collect.names) {
        int flagged_cases = 0, clean_cases = 0;
        for (const Case& c : cases) {
            // c.rule is a const char*, compared through std::string's operator!=.
            if (c.rule != name)
                continue;
            (c.flagged.empty() ? clean_cases : flagged_cases)++;
        }
        EXPECT_GT(flagged_cases, 0) << name;
        EXPECT_GT(clean_cases, 0) << name;
    }
}

TEST(Rules, SyntaxCategoryRule) {
    // Class A calls super without extends; class B extends A, so its super call is valid.
    Parsed parsed = Parsed::parse("class A { constructor() { super(); } }\nclass B extends A { "
                                  "constructor() { super(); } }\n",
                                  TS);
    AnalysisFilter filter;
    // Only the Syntax category is opened, so lint findings on the same text are not expected.
    filter.categories = {Category::Syntax};
    std::vector<std::string> cats;
    Analyzer::prepare(filter, vor::test::all_services(TS))->run(parsed, {}, [&](const Signal& s) {
        cats.push_back(*s.diagnostic->category);
        return Flow::Continue;
    });
    // Exactly one signal, from class A, with the syntax/ category prefix.
    EXPECT_EQ(cats, (std::vector<std::string>{"syntax/correctness/noSuperWithoutExtends"}));
}
