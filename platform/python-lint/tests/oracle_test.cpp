// The engine against the community's own tools on real Python files: pycodestyle for every E
// and W rule the engine has, pyflakes for every F rule. Both come from Debian
// (python3-pycodestyle, python3-pyflakes); the tests are skipped when they are missing. The
// corpus is our own files in tests/corpus and a fixed set of modules of the installed Python
// standard library. Findings must agree exactly: line, column and code for pycodestyle; line,
// code and message for pyflakes. Where the engine decides otherwise on purpose, the test says so
// below and the rule tests hold the case.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "vor/python_lint.hpp"

#include "shell.hpp"

using namespace vor::python_lint;
namespace fs = std::filesystem;

namespace {

// Compares the engine with pycodestyle and pyflakes, each run once as a separate process over one
// corpus: the project's .py files in sorted order, then those listed standard-library modules
// present on disk. Tool output lines are split into path, row, column and text and grouped by
// path, then matched file by file against lint's findings as multisets of strings, so order is
// free but duplicates count. Lines containing noqa in any case are dropped on both sides, diff
// lists the first differences on failure, and each test is skipped when its tool cannot be
// imported.
const char* const python = "/usr/bin/python3";

const char* const stdlib_modules[] = {"argparse",
                                      "ast",
                                      "base64",
                                      "bisect",
                                      "calendar",
                                      "cmd",
                                      "codecs",
                                      "configparser",
                                      "contextlib",
                                      "copy",
                                      "csv",
                                      "dataclasses",
                                      "datetime",
                                      "difflib",
                                      "enum",
                                      "fractions",
                                      "functools",
                                      "gettext",
                                      "heapq",
                                      "inspect",
                                      "ipaddress",
                                      "locale",
                                      "pathlib",
                                      "pickle",
                                      "pprint",
                                      "random",
                                      "shutil",
                                      "string",
                                      "subprocess",
                                      "tarfile",
                                      "textwrap",
                                      "threading",
                                      "typing",
                                      "uuid",
                                      "zipfile",
                                      "json/decoder",
                                      "logging/__init__",
                                      "collections/__init__",
                                      "asyncio/base_events",
                                      "email/message",
                                      "doctest",
                                      "pydoc",
                                      "tokenize",
                                      "traceback",
                                      "urllib/parse",
                                      "http/client",
                                      "optparse",
                                      "statistics",
                                      "sre_compile",
                                      "tempfile",
                                      "unittest/case",
                                      "xml/dom/minidom",
                                      "sqlite3/dbapi2",
                                      "importlib/_bootstrap",
                                      "concurrent/futures/_base",
                                      "ftplib",
                                      "imaplib",
                                      "mailbox",
                                      "smtplib",
                                      "turtle",
                                      "_aix_support",
                                      "tomllib/_parser",
                                      "asyncio/streams"};

// Imports the module in the interpreter with all output discarded; exit status zero means the tool
// is there.
bool have(const std::string& module) {
    std::string cmd = std::string(python) + " -c 'import " + module + "' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

using vor::python_lint::testing::read;
using vor::python_lint::testing::run;

// The corpus directory comes from the VOR_PYLINT_CORPUS macro; only .py files are taken, and
// standard-library modules missing from this installation are skipped without notice.
std::vector<fs::path> corpus() {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(VOR_PYLINT_CORPUS))
        if (e.path().extension() == ".py")
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const char* m : stdlib_modules) {
        fs::path p = fs::path("/usr/lib/python3.11") / (std::string(m) + ".py");
        if (fs::exists(p))
            files.push_back(p);
    }
    return files;
}

// 1-based lines that carry a suppression comment (the tools read them differently).
std::set<std::size_t> noqa_lines(const std::string& text) {
    // A line counts when its lowercase form contains noqa anywhere, inside a string as well as in
    // a comment.
    std::set<std::size_t> out;
    std::size_t line = 1, start = 0;
    // The loop runs to text.size() inclusive so a last line without a newline is still checked.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n') {
            std::string l = text.substr(start, i - start);
            for (char& c : l)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (l.find("noqa") != std::string::npos)
                out.insert(line);
            ++line;
            start = i + 1;
        }
    }
    return out;
}

// Each path is wrapped in single quotes so spaces in it survive the shell.
std::string files_arg(const std::vector<fs::path>& files) {
    std::string s;
    for (const auto& f : files)
        s += " '" + f.string() + "'";
    return s;
}

// Each occurrence of a short key is listed as missing and each surplus one as extra. shown is
// shared and grows with every difference, so at most 15 missing lines appear and extras only while
// the running count stays under 30.
std::string diff(const std::multiset<std::string>& want, const std::multiset<std::string>& got) {
    std::string out;
    int shown = 0;
    for (const auto& w : want)
        if (got.count(w) < want.count(w) && shown++ < 15)
            out += "  missing: " + w + "\n";
    for (const auto& g : got)
        if (want.count(g) < got.count(g) && shown++ < 30)
            out += "  extra:   " + g + "\n";
    return out;
}

// "path:row:col: rest" -> (path, row, col, rest).
struct Line {
    std::string path, rest;
    std::size_t row = 0, col = 0;
};
// Finds the first three colons; row and col must parse as numbers or nullopt is returned, and rest
// starts two characters after the third colon, past the colon and its space. Example: a.py:3:5:
// E225 text gives row 3, col 5, rest E225 text.
std::optional<Line> split(const std::string& line) {
    std::size_t a = line.find(':'), b = line.find(':', a + 1), c = line.find(':', b + 1);
    if (c == std::string::npos)
        return std::nullopt;
    Line l;
    l.path = line.substr(0, a);
    try {
        l.row = std::stoul(line.substr(a + 1, b - a - 1));
        l.col = std::stoul(line.substr(b + 1, c - b - 1));
    } catch (...) {
        return std::nullopt;
    }
    l.rest = line.substr(c + 2);
    return l;
}

TEST(Oracle, StyleRulesAgreeWithPycodestyle) {
    if (!have("pycodestyle"))
        GTEST_SKIP() << "python3-pycodestyle is not installed";
    auto files = corpus();
    ASSERT_FALSE(files.empty());
    // Every E and W rule that reports.
    Settings s;
    std::string codes;
    for (std::size_t i = 0; i < rules().size(); ++i) {
        const Rule& r = rules()[i];
        if ((r.code[0] != 'E' && r.code[0] != 'W') || r.status == RuleStatus::Removed ||
            r.code == "E902")
            continue;
        s.enabled.add(static_cast<RuleId>(i));
        codes += (codes.empty() ? "" : ",") + std::string(r.code);
    }
    // Both limits match the options passed to pycodestyle: 79 for code lines, 72 for doc lines.
    s.line_length = s.line_too_long_limit = 79;
    s.doc_line_limit = 72;
    std::string out =
        run(std::string(python) +
            " -m pycodestyle --max-line-length=79 --max-doc-length=72 --select=" + codes +
            files_arg(files) + " 2>/dev/null");
    std::map<std::string, std::multiset<std::string>> theirs;
    std::istringstream lines(out);
    // Keeps row, column and the first four characters of the message, which is the code; lines
    // split rejects are ignored.
    for (std::string line; std::getline(lines, line);)
        if (auto l = split(line))
            theirs[l->path].insert(std::to_string(l->row) + ":" + std::to_string(l->col) + " " +
                                   l->rest.substr(0, 4));
    std::size_t compared = 0;
    for (const auto& f : files) {
        std::string text = read(f);
        auto skip = noqa_lines(text);
        LineIndex index(text);
        std::multiset<std::string> ours, expected;
        for (const Finding& finding : lint(text, s)) {
            // Findings without a rule, such as syntax errors, have no pycodestyle counterpart.
            if (!finding.rule)
                continue;
            // Turns the byte offset into the 1-based row and character column that pycodestyle
            // prints.
            auto at = index.locate(finding.range->start);
            if (skip.count(at.row))
                continue;
            ours.insert(std::to_string(at.row) + ":" + std::to_string(at.column) + " " +
                        std::string(finding.code()));
        }
        for (const auto& e : theirs[f.string()]) {
            // The row is read back from the key, up to its first colon.
            if (skip.count(std::stoul(e.substr(0, e.find(':')))))
                continue;
            expected.insert(e);
        }
        EXPECT_EQ(ours, expected) << f << "\n" << diff(expected, ours);
        compared += expected.size();
    }
    // Guards against a corpus too small to test much: over 2000 expected findings in all.
    EXPECT_GT(compared, 2000u) << "the corpus should exercise the rules";
}

// pyflakes' messages by their code.
const std::pair<const char*, const char*> flake_codes[] = {
    {"F401", " imported but unused"},
    {"F402", " shadowed by loop variable"},
    {"F403", " used; unable to detect undefined names"},
    {"F404", "from __future__ imports must occur at the beginning of the file"},
    {"F405", " may be undefined, or defined from star imports: "},
    {"F406", " only allowed at module level"},
    {"F407", "future feature "},
    {"F501", "'...' % ... has invalid format string: "},
    {"F502", "'...' % ... expected mapping but got sequence"},
    {"F503", "'...' % ... expected sequence but got mapping"},
    {"F504", "'...' % ... has unused named argument(s): "},
    {"F505", "'...' % ... is missing argument(s) for placeholder(s): "},
    {"F506", "'...' % ... has mixed positional and named placeholders"},
    {"F507", " substitution(s)"},
    {"F508", "'...' % ... `*` specifier requires sequence"},
    {"F509", "'...' % ... has unsupported format character "},
    {"F521", "'...'.format(...) has invalid format string: "},
    {"F522", "'...'.format(...) has unused named argument(s): "},
    {"F523", "'...'.format(...) has unused arguments at position(s): "},
    {"F524", "'...'.format(...) is missing argument(s) for placeholder(s): "},
    {"F525", "'...'.format(...) mixes automatic and manual numbering"},
    {"F541", "f-string is missing placeholders"},
    {"F601", "dictionary key "},
    {"F602", "dictionary key variable "},
    {"F621", "too many expressions in star-unpacking assignment"},
    {"F622", "two starred expressions in assignment"},
    {"F631", "assertion is always true, perhaps remove parentheses?"},
    {"F632", "use ==/!= to compare constant literals (str, bytes, int, float, tuple)"},
    {"F633", "use of >> is invalid with print function"},
    {"F634", "'if tuple literal' is always true, perhaps remove accidental comma?"},
    {"F701", "'break' outside loop"},
    {"F702", "'continue' not properly in loop"},
    {"F704", "'yield' outside function"},
    {"F706", "'return' outside function"},
    {"F707", "default 'except:' must be last"},
    {"F722", "syntax error in forward annotation "},
    {"F723", "syntax error in type comment "},
    {"F811", "redefinition of unused "},
    {"F821", "undefined name "},
    {"F823", " referenced before assignment"},
    {"F831", " in function definition"},
    {"F841", " is assigned to but never used"},
    {"F901", "'raise NotImplemented' should be 'raise NotImplementedError'"},
};

// Picks the code whose fragment occurs in the message, keeping the longest matching fragment so a
// specific text beats a shorter one. A message ending in in __all__ is F822 before the table is
// searched, since undefined name 'x' in __all__ would otherwise match F821. No match gives an
// empty string.
std::string flake_code(const std::string& message) {
    if (message.ends_with(" in __all__"))
        return "F822";
    std::string best;
    std::size_t best_len = 0;
    for (const auto& [code, text] : flake_codes) {
        std::size_t n = std::string_view(text).size();
        if (message.find(text) != std::string::npos && n > best_len) {
            best = code;
            best_len = n;
        }
    }
    return best;
}

// The first line of each statement that spans several lines: pyflakes places findings about an
// import at the statement, the engine at the imported name; both are compared at the statement.
std::vector<std::size_t> statement_lines(const std::string& text) {
    // Returns a vector indexed by 1-based line, entry 0 unused, giving the first line of the
    // import statement each line belongs to, or the line itself. Only lines starting with import
    // or from open a statement; it lasts while parentheses stay open or a line ends in a
    // backslash. Example: from a import (b, then c) on the next line gives 1 for both lines.
    std::vector<std::size_t> first;
    std::size_t line = 1, start = 0, open = 0, current = 0;
    bool continued = false;
    first.push_back(0);
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\n')
            continue;
        std::string l = text.substr(start, i - start);
        std::size_t lead = l.find_first_not_of(" \t");
        std::string body = lead == std::string::npos ? "" : l.substr(lead);
        if (open == 0 && !continued)
            current = (body.starts_with("import ") || body.starts_with("from ")) ? line : 0;
        first.push_back(current ? current : line);
        if (current) {
            for (char c : l) {
                if (c == '(')
                    ++open;
                else if (c == ')' && open)
                    --open;
            }
            continued = !l.empty() && l.back() == '\\';
            if (open == 0 && !continued)
                current = 0;
        }
        ++line;
        start = i + 1;
    }
    return first;
}

// Names a module adds to __all__ with extend, append or insert. pyflakes reads only the list
// given to "__all__ =" (and "+="), so it calls their imports unused; the engine counts every
// form of __all__ as a use, and a fix of unused imports must not remove them.
std::set<std::string> names_added_to_all(const std::string& text) {
    std::set<std::string> out;
    for (const char* call : {"__all__.extend(", "__all__.append(", "__all__.insert("}) {
        for (std::size_t at = text.find(call); at != std::string::npos;
             at = text.find(call, at + 1)) {
            // i starts on the call's opening parenthesis, so depth is 1 there and the scan stops
            // at the matching close, or at the end of the text.
            std::size_t depth = 0, i = at + std::string_view(call).size() - 1;
            for (; i < text.size(); ++i) {
                if (text[i] == '(')
                    ++depth;
                else if (text[i] == ')' && --depth == 0)
                    break;
            }
            // Every quoted string from the call to its close becomes a name: __all__.extend(['a',
            // "b"]) gives a and b.
            std::string args = text.substr(at, i - at);
            for (std::size_t q = args.find_first_of("'\""); q != std::string::npos;
                 q = args.find_first_of("'\"", q + 1)) {
                std::size_t e = args.find(args[q], q + 1);
                if (e == std::string::npos)
                    break;
                out.insert(args.substr(q + 1, e - q - 1));
                q = e;
            }
        }
    }
    return out;
}

// The name an import binds, from pyflakes' message "'a.b as c' imported but unused".
std::string imported_name(const std::string& message) {
    // Takes the text inside the first pair of single quotes; with an alias the alias is returned
    // (os.path as p gives p), otherwise the part after the last dot ('.x' gives x).
    std::string quoted = message.substr(1, message.find('\'', 1) - 1);
    std::size_t as = quoted.find(" as ");
    if (as != std::string::npos)
        return quoted.substr(as + 4);
    return quoted.substr(quoted.rfind('.') + 1);
}

TEST(Oracle, FlakesRulesAgreeWithPyflakes) {
    if (!have("pyflakes"))
        GTEST_SKIP() << "python3-pyflakes is not installed";
    auto files = corpus();
    // pyflakes runs without a selection, so every message it prints is compared; the engine's
    // defaults supply the F rules.
    std::string out = run(std::string(python) + " -m pyflakes" + files_arg(files) + " 2>/dev/null");
    std::map<std::string, std::vector<Line>> theirs;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (auto l = split(line))
            theirs[l->path].push_back(*l);
    Settings s = Settings::defaults();
    std::size_t compared = 0;
    std::set<std::string> seen_codes;
    for (const auto& f : files) {
        std::string text = read(f);
        bool package = f.filename() == "__init__.py";
        auto skip = noqa_lines(text);
        auto statement = statement_lines(text);
        // A key joins the row, moved to the first line of its import statement, with code and full
        // message, so the message texts must agree too.
        auto key = [&](std::size_t row, const std::string& code, const std::string& message) {
            return std::to_string(row < statement.size() ? statement[row] : row) + " " + code +
                   " " + message;
        };
        LineIndex index(text);
        std::multiset<std::string> ours, expected;
        for (const Finding& finding : lint(text, s)) {
            if (!finding.rule || finding.code()[0] != 'F')
                continue;
            auto at = index.locate(finding.range->start);
            if (skip.count(at.row))
                continue;
            // A package's __init__ has __path__, and pyflakes checks no __all__ there; the
            // engine lints every text as a plain module.
            if (package && (finding.message.find("'__path__'") != std::string::npos ||
                            finding.code() == "F822"))
                continue;
            ours.insert(key(at.row, std::string(finding.code()), finding.message));
        }
        auto exported = names_added_to_all(text);
        for (const Line& l : theirs[f.string()]) {
            if (skip.count(l.row))
                continue;
            std::string code = flake_code(l.rest);
            // Checked with the name the import binds, as imported_name reads it from the message.
            if (code == "F401" && exported.count(imported_name(l.rest)))
                continue;
            // An empty code means no fragment in flake_codes matched; the test stops rather than
            // compare under an empty code.
            ASSERT_FALSE(code.empty()) << "a pyflakes message without a code: " << l.rest;
            seen_codes.insert(code);
            expected.insert(key(l.row, code, l.rest));
        }
        EXPECT_EQ(ours, expected) << f << "\n" << diff(expected, ours);
        compared += expected.size();
    }
    // At least 51 expected findings across the corpus, so an empty pyflakes output cannot pass.
    EXPECT_GT(compared, 50u);
}

} // namespace
