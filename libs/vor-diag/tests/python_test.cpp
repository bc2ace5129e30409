// The Python engine's settings from the lint settings, and its findings as Diagnostic records.
#include <gtest/gtest.h>

#include "vor_diag/python.hpp"

using namespace vor::diag;
using namespace vor::core::literals;
namespace pl = vor::python_lint;

namespace {

// Checks how python_lint_settings turns a LintConfig into the engine's pl::Settings, and how
// python_run and python_diagnostics turn engine findings into Diagnostic records. The helpers
// enabled and fixable look a rule up by its code and test whether it is in one of the settings'
// rule sets. config builds a LintConfig from a line length and a list of disabled codes. The
// settings test walks a table of configs with the codes each should switch on or off. The
// diagnostic tests check character columns, severities, "CODE: text" messages, single-line ranges
// and a cap of 200 findings.
bool enabled(const pl::Settings& s, const char* code) {
    return s.enabled.contains(*pl::rule_by_code(code));
}
// Like enabled, this dereferences the lookup result, so every code passed to either helper must be
// one that rule_by_code knows.
bool fixable(const pl::Settings& s, const char* code) {
    return s.fixable.contains(*pl::rule_by_code(code));
}

// A nullopt line_length leaves the settings' default limit, which the cases expect to be 88;
// disabled defaults to an empty list.
LintConfig config(std::optional<std::uint64_t> line_length,
                  std::vector<std::string> disabled = {}) {
    LintConfig c;
    c.line_length = line_length;
    c.disabled = std::move(disabled);
    return c;
}

TEST(PythonLintSettings, Cases) {
    struct Case {
        const char* name;
        LintConfig config;
        std::vector<const char*> on, off;
        std::size_t limit;
    };
    // Disabled entries work as case-sensitive prefixes: "E" turns off every E rule, "E1" the E1xx
    // codes and "F5" the F5xx codes, while "e501" matches nothing. The "loads as 40" case already
    // passes 40, because raising 30 to 40 happens when the settings file is read, as the Run test
    // in run_test.cpp shows.
    const Case cases[] = {
        {"defaults",
         config(std::nullopt),
         {"E225", "E302", "W291", "W605", "E401", "F401", "E704"},
         {"E501", "W505", "E226", "W503"},
         88},
        {"lineLength 100", config(100), {"E501", "E225"}, {"W505"}, 100},
        {"lineLength 30 loads as 40", config(40), {"E501"}, {"W505"}, 40},
        {"E501 disabled", config(100, {"E501"}), {"E225"}, {"E501"}, 100},
        {"E disables every E rule, defaults included",
         config(100, {"E"}),
         {"W291", "F401", "F821"},
         {"E501", "E225", "E401", "E402", "E711", "E741", "E902"},
         100},
        {"F401 only", config(std::nullopt, {"F401"}), {"F403", "F811", "E225"}, {"F401"}, 88},
        {"lower case matches nothing", config(std::nullopt, {"e501", "f401"}), {"F401"}, {}, 88},
        // Continuation lines and the other pyflakes checks come with their groups; the layouts
        // PEP 8 allows (E121, E123, E126, E24, W503, W504) stay off.
        {"new codes by default",
         config(std::nullopt),
         {"E122", "E124", "E125", "E127", "E128", "E129", "E131", "F405", "F501", "F524", "F601",
          "F632", "F704", "F722", "F811", "F822", "F823", "F901"},
         {"E121", "E123", "E126", "E241", "E242", "W504", "F703"},
         88},
        {"E1 switches continuation lines off",
         config(std::nullopt, {"E1"}),
         {"E225", "F405"},
         {"E122", "E128", "E131", "E101"},
         88},
        {"F5 switches format strings off",
         config(std::nullopt, {"F5"}),
         {"F401", "F632"},
         {"F501", "F509", "F524", "F541"},
         88},
    };
    for (const Case& c : cases) {
        pl::Settings s = python_lint_settings(c.config);
        for (const char* code : c.on)
            EXPECT_TRUE(enabled(s, code)) << c.name << " " << code;
        for (const char* code : c.off)
            EXPECT_FALSE(enabled(s, code)) << c.name << " " << code;
        // The limit comes from line_length when one is given, else 88, whether or not E501 itself
        // is enabled.
        EXPECT_EQ(s.line_too_long_limit, c.limit) << c.name;
    }
    // E501 is enabled but never fixable; the style rules are fixable; switched-off rules are not.
    pl::Settings s = python_lint_settings(config(100, {"W2"}));
    // W505 is off even with a line length set. E225 stays fixable, W291 falls under the disabled
    // "W2" prefix and so is not fixable, and W391 is outside that prefix and stays fixable.
    EXPECT_FALSE(enabled(s, "W505"));
    EXPECT_TRUE(fixable(s, "E225"));
    EXPECT_FALSE(fixable(s, "W291"));
    EXPECT_TRUE(fixable(s, "W391"));
}

TEST(PythonRun, LineTooLongFollowsTheSettings) {
    // 5 characters for "x = '", 95 letters and the closing quote make 101, which is over a limit
    // of 100 and under 200.
    std::string line = "x = '" + std::string(95, 'a') + "'\n"; // 101 characters
    auto codes = [&](const LintConfig& c) {
        std::vector<std::string> out;
        for (const auto& d : python_run(line, c))
            out.push_back(d.message.substr(0, d.message.find(':')));
        return out;
    };
    // Although 101 is over the default 88, E501 is off by default, so nothing is reported.
    EXPECT_TRUE(codes(config(std::nullopt)).empty());
    EXPECT_EQ(codes(config(100)), std::vector<std::string>{"E501"});
    EXPECT_TRUE(codes(config(200)).empty());
    EXPECT_TRUE(codes(config(100, {"E501"})).empty());
    // A long docstring or comment line never gives W505.
    std::string doc =
        "\"\"\"" + std::string(120, 'd') + "\"\"\"\n# " + std::string(120, 'c') + "\n";
    for (const auto& d : python_run(doc, config(std::nullopt)))
        EXPECT_NE(d.message.substr(0, 4), "W505");
}

TEST(PythonDiagnostics, PositionsMessagesAndLevels) {
    struct Case {
        std::string text;
        vor::core::diagnostic::Diagnostic first;
    };
    using vor::core::diagnostic::Severity;
    // Each case checks only the first Diagnostic: line, start column, end column, severity,
    // message. In the first, "=" sits at byte 4 but character 2. In the second, the finding at the
    // end of a 5-character text spans 5 to 6. In the third, the syntax error covers all 9
    // characters of "print 'x'".
    const Case cases[] = {
        // Characters, not bytes: the finding after two two-byte letters starts at column 2.
        {"\xC3\xA9\xC3\xA9=1\n",
         {0, 2_char, 3_char, Severity::Error, "E225: missing whitespace around operator"}},
        // A zero-width finding is one character wide.
        {"x = 1", {0, 5_char, 6_char, Severity::Error, "W292: no newline at end of file"}},
        {"print 'x'\n",
         {0, 0_char, 9_char, Severity::Error,
          "invalid-syntax: Missing parentheses in call to 'print'"}},
    };
    for (const Case& c : cases) {
        auto list = python_run(c.text, config(std::nullopt));
        ASSERT_FALSE(list.empty()) << c.text;
        EXPECT_EQ(list[0], c.first) << c.text;
    }
}

TEST(PythonDiagnostics, MultiLineRangesStayOnTheFirstLine) {
    pl::Finding f;
    f.range = pl::TextRange{2, 9};
    f.rule = pl::rule_by_code("E501");
    f.message = "m";
    pl::Finding no_range;
    no_range.lint_id = "x";
    // Bytes: a=0, b=1, é=2..3, c=4, d=5, newline=6, e=7 and so on. The range 2..9 starts at é,
    // character 2, and ends on the next line, and the expected end is character 3, one character
    // past the start.
    std::string text = "ab\xC3\xA9"
                       "cd\nefgh\n";
    pl::LineIndex index(text);
    // The finding with no range and no rule is dropped, leaving one Diagnostic.
    auto list = python_diagnostics({no_range, f}, index, text);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].line, 0u);
    EXPECT_EQ(list[0].start_col, 2_char);
    EXPECT_EQ(list[0].end_col, 3_char);
    // The message is the rule code, ": ", then the finding's own text.
    EXPECT_EQ(list[0].message, "E501: m");
    pl::Finding warn = f;
    warn.level = pl::Level::Warning;
    // Bytes 0..2 on the first line are "ab", so the end column is character 2. A Warning level
    // maps to Severity::Warning.
    warn.range = pl::TextRange{0, 2};
    auto w = python_diagnostics({warn}, index, text);
    EXPECT_EQ(w[0].severity, vor::core::diagnostic::Severity::Warning);
    EXPECT_EQ(w[0].end_col, 2_char);
}

TEST(PythonDiagnostics, AtMost200InTheEnginesOrder) {
    std::string text;
    // Each line "xN=1" lacks spaces around "=", so all 250 lines give a finding. Only the first
    // 200 are kept, in line order, 0 through 199.
    for (int i = 0; i < 250; ++i)
        text += "x" + std::to_string(i) + "=1\n";
    auto list = python_run(text, config(std::nullopt));
    ASSERT_EQ(list.size(), 200u);
    EXPECT_EQ(list[0].line, 0u);
    EXPECT_EQ(list[199].line, 199u);
}

} // namespace
