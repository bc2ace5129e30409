// The engine as a whole: catalogue and settings, suppression comments, syntax errors, fix
// passes and the line index.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

#include "vor/python_lint.hpp"

using namespace vor::python_lint;

namespace {

// Exercises the lint engine end to end through lint, lint_fix and LineIndex: the rule catalogue
// and default settings, noqa suppression, syntax-error findings, repeated fix passes, nesting,
// memory and deadline limits, and reuse of a cached tree after edits. Most tests start from
// all_rules, which keeps the default selection and adds every stable or preview E or W rule as
// both enabled and fixable, with both line limits at 79; deprecated rules stay out. A fix result
// carries the new source, a per-code count of applied fixes and the findings that remain. Tests
// that need a fresh parse call forget_recent_trees first, because lint may reuse the tree of the
// previous text.
Settings all_rules() {
    Settings s = Settings::defaults();
    for (RuleId id : style_rules(true))
        if (rule(id).status == RuleStatus::Stable || rule(id).status == RuleStatus::Preview) {
            s.enabled.add(id);
            s.fixable.add(id);
        }
    s.line_too_long_limit = s.line_length = 79;
    return s;
}

// Keeps only the codes, in the order lint reports them, so a test compares whole sequences;
// syntax-error findings appear here too.
std::vector<std::string> codes(const std::vector<Finding>& findings) {
    std::vector<std::string> out;
    for (const Finding& f : findings)
        out.emplace_back(f.code());
    return out;
}

TEST(Catalogue, CodesStatusesAndDefaults) {
    auto e501 = rule_by_code("E501");
    ASSERT_TRUE(e501);
    EXPECT_EQ(rule(*e501).name, "line-too-long");
    // These five are deprecated, so all_rules, which adds only stable and preview rules, leaves
    // them off.
    for (const char* code : {"E226", "E227", "E228", "W503", "W504"}) {
        auto id = rule_by_code(code);
        ASSERT_TRUE(id) << code;
        EXPECT_EQ(rule(*id).status, RuleStatus::Deprecated) << code;
    }
    // An unknown code yields an empty optional, not a match on the known prefix.
    EXPECT_FALSE(rule_by_code("E999x"));
    // The style family holds only E and W codes; preview rules only when asked for.
    for (RuleId id : style_rules(true))
        EXPECT_TRUE(rule(id).code[0] == 'E' || rule(id).code[0] == 'W');
    EXPECT_LT(style_rules(false).size(), style_rules(true).size());
    // Default selection: E4, E7, E9 and F.
    Settings d = Settings::defaults();
    for (const char* on : {"E401", "E402", "E711", "E741", "E902", "F401", "F821"})
        EXPECT_TRUE(d.enabled.contains(*rule_by_code(on))) << on;
    for (const char* off : {"E101", "E225", "E302", "E501", "W291", "W605", "E226"})
        EXPECT_FALSE(d.enabled.contains(*rule_by_code(off))) << off;
    // Being fixable does not depend on being enabled: W291 is off by default yet already in
    // fixable.
    EXPECT_TRUE(d.fixable.contains(*rule_by_code("W291")));
}

TEST(Suppression, NoqaCommentsOnThePhysicalLine) {
    Settings s = all_rules();
    struct Case {
        const char* text;
        std::vector<std::string> codes;
    };
    // Matching is case-insensitive, a code after the colon acts as a prefix (F4 covers F401), a
    // word glued to noqa does not suppress, and a listed code silences only itself, so E401
    // survives on the two-name import.
    const Case cases[] = {
        {"import os  # noqa\n", {}},
        {"import os  # NOQA\n", {}},
        {"import os  # noqa: F401\n", {}},
        {"import os  # noqa:F401,E501\n", {}},
        {"import os  # noqa: E501\n", {"F401"}},
        {"import os  # noqa: F4\n", {}},
        {"import os  # noqanot\n", {"F401"}},
        {"import os, sys  # noqa: F401\n", {"E401"}},
        // A multi-line string takes the comment after its end.
        {"x = '''a  \nb'''  # noqa: W291\n", {}},
        {"x = '''a  \nb'''\n", {"W291"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(codes(lint(c.text, s)), c.codes) << c.text;
}

TEST(Suppression, FixesOfSuppressedFindingsAreNotApplied) {
    Settings s = all_rules();
    // Both lines end in blanks; only the first is stripped, because the second line's W291 is
    // suppressed and its fix goes with it.
    auto r = lint_fix("x = 1  \ny = 2  # noqa: W291  \n", s);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->source, "x = 1\ny = 2  # noqa: W291  \n");
}

TEST(SyntaxErrors, AreInvalidSyntaxFindingsAtTheErrorLevel) {
    Settings s = Settings::defaults();
    auto findings = lint("def f(:\n    pass\nx = (1,\n", s);
    std::vector<std::string> got;
    for (const Finding& f : findings)
        if (f.code() == invalid_syntax) {
            got.emplace_back(f.code());
            EXPECT_EQ(f.level, Level::Error);
            EXPECT_FALSE(f.rule.has_value());
            EXPECT_TRUE(f.range.has_value());
        }
    EXPECT_FALSE(got.empty());
    // Python 2 print statements are syntax errors too.
    auto p = lint("print 'x'\n", s);
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p[0].code(), invalid_syntax);
    EXPECT_EQ(p[0].message, "Missing parentheses in call to 'print'");
    // Rule findings are reported next to syntax errors.
    auto both = codes(lint("import os\ndef f(:\n", s));
    EXPECT_NE(std::find(both.begin(), both.end(), "F401"), both.end());
    EXPECT_TRUE(lint("x = 1\n", s).empty());
}

TEST(FixPasses, RepeatUntilNothingChangesAndCountPerRule) {
    Settings s = all_rules();
    // Both imports are unused and dropped, x=1 gains spaces, the padding inside f( a ) goes, and
    // two blank lines go before def; passes repeat on their own output until nothing changes.
    auto r = lint_fix("import os,sys\nx=1\ndef f( a ):\n    return a\n", s);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->source, "x = 1\n\n\ndef f(a):\n    return a\n");
    // Copied into a map so a code that applied nothing reads as zero.
    std::map<std::string, std::size_t> applied(r->applied.begin(), r->applied.end());
    EXPECT_EQ(applied["E201"], 1u);
    EXPECT_EQ(applied["E202"], 1u);
    EXPECT_EQ(applied["E302"], 1u);
    EXPECT_GE(applied["E225"], 1u);
    EXPECT_TRUE(r->remaining.empty());
    // Fixes only of fixable rules.
    Settings no_fix = s;
    no_fix.fixable.remove(*rule_by_code("W291"));
    auto kept = lint_fix("x = 1  \n", no_fix);
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(kept->source, "x = 1  \n");
    EXPECT_TRUE(kept->applied.empty());
    ASSERT_EQ(kept->remaining.size(), 1u);
    EXPECT_EQ(kept->remaining[0].code(), "W291");
}

TEST(FixPasses, UnsafeFixesAndStringsAreLeftAlone) {
    Settings s = all_rules();
    // Trailing blanks inside a string belong to its value.
    auto r = lint_fix("x = '''a  \nb'''\n", s);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->source, "x = '''a  \nb'''\n");
    // E711's fix is unsafe and is not applied even though all_rules marks the rule fixable.
    auto e711 = lint_fix("if x == None:\n    pass\n", s);
    ASSERT_TRUE(e711.ok());
    EXPECT_EQ(e711->source, "if x == None:\n    pass\n");
}

TEST(FixPasses, TextWithSyntaxErrorsKeepsItsErrorsAndInvalidUtf8Fails) {
    Settings s = all_rules();
    // The line that parses is fixed (x=1 becomes x = 1) while the broken def is kept as written.
    auto r = lint_fix("x=1\ndef f(:\n", s);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->source.substr(0, 6), "x = 1\n");
    EXPECT_NE(r->source.find("def f(:"), std::string::npos);
    // A byte that is not valid UTF-8 makes lint_fix return a failure instead of a result.
    EXPECT_FALSE(lint_fix("x = '\xff'\n", s).ok());
    auto empty = lint_fix("", s);
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty->source, "");
}

TEST(FixPasses, FixedTextOfAMessyFileRelintsCleanForFixedRules) {
    Settings s = all_rules();
    const char* text = "import os , sys\n"
                       "class  Foo :\n"
                       "    def  bar( self,x = 1 ) :\n"
                       "        y=x+1 # note\n"
                       "        return  y;\n"
                       "    def baz(self):\n"
                       "        if not y in [1,2]:\n"
                       "            return f'done'  \n"
                       "\n"
                       "\n"
                       "\n"
                       "\n"
                       "print(Foo ( ).bar( 2 ))\n"
                       "\n\n";
    auto r = lint_fix(text, s);
    ASSERT_TRUE(r.ok());
    // For each code that applied a fix, no finding of that code may remain; a failure prints the
    // fixed source.
    for (const auto& [code, n] : r->applied) {
        for (const Finding& f : r->remaining)
            EXPECT_NE(std::string(f.code()), code) << "still " << code << " after fixing:\n"
                                                   << r->source;
    }
    EXPECT_EQ(r->source, "class Foo:\n"
                         "    def bar(self, x=1):\n"
                         "        y = x+1  # note\n"
                         "        return y\n"
                         "\n"
                         "    def baz(self):\n"
                         "        if y not in [1, 2]:\n"
                         "            return 'done'\n"
                         "\n"
                         "\n"
                         "print(Foo().bar(2))\n");
}

// A text nested deeper than the names walk goes: no crash, and no finding that needs every use
// of a name seen (here the unused imports and the undefined name), while the other checks still
// report. Nested less deeply, every name is seen.
TEST(DeepNesting, NameFindingsNeedTheWholeText) {
    Settings s = Settings::defaults();
    // Builds a text whose only use of os sits inside depth pairs of parentheses, followed by an
    // undefined name and an f-string without placeholders.
    auto nested = [](int depth) {
        return "import os\nimport sys\nx = " + std::string(depth, '(') + "os" +
               std::string(depth, ')') + "\ny = undefined_name\nz = f'x'\n";
    };
    // At depth 100 every name is seen: sys unused, undefined_name undefined, f'x' plain, reported
    // in text order.
    EXPECT_EQ(codes(lint(nested(100), s)),
              (std::vector<std::string>{"F401", "F821", "F541"})); // sys unused, os used
    for (int depth : {2000, 50000})
        EXPECT_EQ(codes(lint(nested(depth), s)), (std::vector<std::string>{"F541"})) << depth;
    // A fix pass never removes an import whose use it did not see.
    auto fixed = lint_fix(nested(2000), s);
    ASSERT_TRUE(fixed.ok());
    // The first 20 characters are both import lines, so neither import was removed.
    EXPECT_EQ(fixed->source.substr(0, 20), "import os\nimport sys");
}

// The limits of one lint: the first findings in text order (an unused import at the top is
// reported after the line checks below it), a memory that the tokens do not fit in, a deadline
// that has passed.
TEST(Limits, FirstFindingsMemoryAndDeadline) {
    Settings s = all_rules();
    // One unused import, then a list of 3001 elements in which every comma lacks a following
    // space, giving over 3000 findings.
    std::string text = "import os\nx = [1";
    for (int i = 0; i < 3000; ++i)
        text += ",1";
    text += "]\n";
    std::vector<Finding> all = lint(text, s);
    ASSERT_GT(all.size(), 3000u);
    ASSERT_EQ(all.front().code(), "F401");
    Limits first;
    first.max_findings = 50;
    LintResult some = lint(text, s, first);
    // A cap of 50 still counts as complete, and the 50 kept match the first 50 of the full run in
    // code and range.
    EXPECT_TRUE(some.complete);
    ASSERT_EQ(some.findings.size(), 50u);
    for (std::size_t i = 0; i < 50; ++i) {
        EXPECT_EQ(some.findings[i].code(), all[i].code()) << i;
        EXPECT_EQ(some.findings[i].range, all[i].range) << i;
    }

    Limits small;
    // 4096 bytes cannot hold this text's tokens, so the lint stops with no findings and complete
    // false.
    small.memory = 4096;
    LintResult cut = lint(text, s, small);
    EXPECT_FALSE(cut.complete);
    EXPECT_TRUE(cut.findings.empty());

    const vor::lint_limits::Deadline passed(std::chrono::milliseconds(-1));
    Limits late;
    late.deadline = &passed;
    // Clearing the cached trees keeps this lint from reusing the tree built by the calls above.
    forget_recent_trees();
    LintResult stopped = lint(text, s, late);
    EXPECT_FALSE(stopped.complete);
    for (const Finding& f : stopped.findings)
        EXPECT_NE(f.code(), "F401"); // the names were not all seen
    // Under the passed deadline the fix run changes nothing and returns the text as given.
    auto fixed = lint_fix(text, s, late);
    ASSERT_TRUE(fixed.ok());
    EXPECT_FALSE(fixed->complete);
    EXPECT_EQ(fixed->source, text);
    EXPECT_TRUE(fixed->applied.empty());
}

TEST(LineIndex, RowsAndCharacterColumns) {
    // Rows and columns are 1-based and columns count characters, not bytes. Row 2 starts at offset
    // 3 with two two-byte characters: offset 5 begins the second (column 2), 7 is x (column 3), 8
    // its newline (column 4). Offset 9 is the empty row 3, 10 is z on row 4, 11 is the end, and 99
    // is clamped to the same {4, 2}.
    LineIndex index("ab\n\xC3\xA9\xC3\xA9x\n\nz");
    struct Case {
        std::size_t offset;
        LineIndex::Location where;
    };
    const Case cases[] = {
        {0, {1, 1}}, {2, {1, 3}}, {3, {2, 1}},  {5, {2, 2}},  {7, {2, 3}},
        {8, {2, 4}}, {9, {3, 1}}, {10, {4, 1}}, {11, {4, 2}}, {99, {4, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(index.locate(c.offset), c.where) << c.offset;
}

} // namespace

namespace {

// Renders each finding as code, byte range, message and every fix edit as [start,end)=content, one
// per line, so two lint results compare as strings, fixes included.
std::string describe(const std::vector<Finding>& findings) {
    std::string out;
    for (const Finding& f : findings) {
        out += std::string(f.code()) + " " + std::to_string(f.range->start) + "-" +
               std::to_string(f.range->end) + " " + f.message;
        if (f.fix)
            for (const Edit& e : f.fix->edits)
                out +=
                    " [" + std::to_string(e.start) + "," + std::to_string(e.end) + ")=" + e.content;
        out += "\n";
    }
    return out;
}

// Lint after an edit reuses the last text's tree; it finds what a first lint finds.
TEST(Relint, FindsWhatAFirstLintFinds) {
    Settings s = all_rules();
    std::string text =
        "import os, sys\nfrom typing import List\n\n\nclass A(object):\n    \"\"\"Doc.\"\"\"\n\n"
        "    def f(self, x: 'List[int]') -> None:\n        y = [i for i in x if i]\n"
        "        if y == None:\n            print('%s %s' % (y,))\n        return {'a': 1, 'a': "
        "2}\n\n\n"
        "def g(a, b=(1, 2)):\n    try:\n        return a+b\n    except ValueError as e:\n        "
        "pass\n";
    // A fixed seed makes the 150 edits the same on every run.
    std::mt19937 rng(5);
    const std::string pieces[] = {"x",
                                  " ",
                                  "\n",
                                  "(",
                                  ")",
                                  ":",
                                  "'",
                                  "#",
                                  "1",
                                  "\t",
                                  "    ",
                                  "import re\n",
                                  "def h():\n    pass\n",
                                  "\"\"\"",
                                  "=="};
    // Starts from an empty cache, then lints the original text so the first step's relint has a
    // previous tree to reuse.
    forget_recent_trees();
    lint(text, s);
    for (int step = 0; step < 150; ++step) {
        std::size_t at = rng() % (text.size() + 1);
        // One edit in three also deletes up to five bytes, clamped so the cut never runs past the
        // end; at may equal the size, covering inserts at the very end.
        std::size_t cut = rng() % 3 == 0 ? std::min<std::size_t>(rng() % 6, text.size() - at) : 0;
        // One replacement in four is empty, making the edit a pure deletion, or nothing when cut
        // is zero.
        text.replace(at, cut, rng() % 4 == 0 ? "" : pieces[rng() % std::size(pieces)]);
        // again may reuse the previous text's tree; fresh is parsed after clearing the cache, and
        // its tree is what the next step's relint reuses.
        std::string again = describe(lint(text, s));
        forget_recent_trees();
        std::string fresh = describe(lint(text, s));
        ASSERT_EQ(fresh, again) << "after step " << step << ":\n" << text;
    }
}

} // namespace
