// The engine against the community's own tools on real Python files: pycodestyle for the E and
// W rules we implement, pyflakes for the F rules. Both come from Debian (python3-pycodestyle,
// python3-pyflakes); the test is skipped when they are missing. The corpus is our own files in
// tests/corpus and a fixed set of modules of the installed Python standard library.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "vor/python_lint.hpp"

using namespace vor::python_lint;
namespace fs = std::filesystem;

namespace {

const char* const python = "/usr/bin/python3";

const char* const style_codes = "E101,E111,E112,E113,E114,E115,E116,E117,E201,E202,E203,E211,E221,"
                                "E222,E223,E224,E225,E231,E251,E252,"
                                "E261,E262,E265,E266,E271,E272,E273,E274,E275,E301,E302,E303,E304,"
                                "E305,E306,E401,E402,E501,E502,E701,"
                                "E702,E703,E704,E711,E712,E713,E714,E721,E722,E731,E741,E742,E743,"
                                "W191,W291,W292,W293,W391,W605";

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
                                      "email/message"};

bool have(const std::string& module) {
    std::string cmd = std::string(python) + " -c 'import " + module + "' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string run(const std::string& cmd) {
    std::string out;
    FILE* f = ::popen(cmd.c_str(), "r");
    if (!f)
        return out;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    ::pclose(f);
    return out;
}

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
    std::set<std::size_t> out;
    std::size_t line = 1, start = 0;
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

std::string files_arg(const std::vector<fs::path>& files) {
    std::string s;
    for (const auto& f : files)
        s += " '" + f.string() + "'";
    return s;
}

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

TEST(Oracle, StyleRulesAgreeWithPycodestyle) {
    if (!have("pycodestyle"))
        GTEST_SKIP() << "python3-pycodestyle is not installed";
    auto files = corpus();
    ASSERT_FALSE(files.empty());
    std::string out =
        run(std::string(python) + " -m pycodestyle --max-line-length=79 --select=" + style_codes +
            files_arg(files) + " 2>/dev/null");
    std::map<std::string, std::multiset<std::string>> theirs;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // path:row:col: CODE message
        std::size_t a = line.find(':'), b = line.find(':', a + 1), c = line.find(':', b + 1);
        if (c == std::string::npos)
            continue;
        theirs[line.substr(0, a)].insert(line.substr(a + 1, c - a - 1) + " " +
                                         line.substr(c + 2, 4));
    }
    Settings s;
    std::set<std::string> wanted;
    for (std::string_view codes = style_codes; !codes.empty();) {
        std::string_view code = codes.substr(0, 4);
        wanted.insert(std::string(code));
        auto id = rule_by_code(code);
        ASSERT_TRUE(id) << code;
        s.enabled.add(*id);
        codes.remove_prefix(std::min<std::size_t>(5, codes.size()));
    }
    s.line_length = s.line_too_long_limit = 79;
    std::size_t compared = 0;
    for (const auto& f : files) {
        std::string text = read(f);
        auto skip = noqa_lines(text);
        LineIndex index(text);
        std::multiset<std::string> ours, expected;
        for (const Finding& finding : lint(text, s)) {
            if (!wanted.count(std::string(finding.code())))
                continue;
            auto at = index.locate(finding.range->start);
            if (skip.count(at.row))
                continue;
            ours.insert(std::to_string(at.row) + ":" + std::to_string(at.column) + " " +
                        std::string(finding.code()));
        }
        for (const auto& e : theirs[f.string()]) {
            if (skip.count(std::stoul(e.substr(0, e.find(':')))))
                continue;
            expected.insert(e);
        }
        EXPECT_EQ(ours, expected) << f << "\n" << diff(expected, ours);
        compared += expected.size();
    }
    EXPECT_GT(compared, 500u) << "the corpus should exercise the rules";
}

TEST(Oracle, FlakesRulesAgreeWithPyflakes) {
    if (!have("pyflakes"))
        GTEST_SKIP() << "python3-pyflakes is not installed";
    auto files = corpus();
    std::string out = run(std::string(python) + " -m pyflakes" + files_arg(files) + " 2>/dev/null");
    // Message kinds the engine implements, with whether their line is compared (imports are
    // reported by pyflakes at their statement, here at the imported name).
    const std::pair<const char*, bool> kinds[] = {
        {"imported but unused", false},
        {"unable to detect undefined names", true},
        {"f-string is missing placeholders", true},
        {"use ==/!= to compare constant literals", true},
        {"redefinition of unused", false},
        {"is assigned to but never used", true},
        {"undefined name '", true},
    };
    auto key = [&](std::size_t row, const std::string& message) -> std::optional<std::string> {
        if (message.find("in __all__") != std::string::npos)
            return std::nullopt;
        for (const auto& [text, with_line] : kinds)
            if (message.find(text) != std::string::npos)
                return (with_line ? std::to_string(row) + " " : "") + message;
        return std::nullopt;
    };
    std::map<std::string, std::multiset<std::string>> theirs;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // path:row:col: message
        std::size_t a = line.find(':'), b = line.find(':', a + 1), c = line.find(':', b + 1);
        if (c == std::string::npos)
            continue;
        if (auto k = key(std::stoul(line.substr(a + 1, b - a - 1)), line.substr(c + 2)))
            theirs[line.substr(0, a)].insert(*k);
    }
    Settings s = Settings::defaults();
    std::size_t compared = 0;
    for (const auto& f : files) {
        std::string text = read(f);
        // pyflakes also reads "# type:" comments, which this engine does not.
        if (text.find("# type:") != std::string::npos)
            continue;
        auto skip = noqa_lines(text);
        LineIndex index(text);
        std::multiset<std::string> ours, expected;
        for (const Finding& finding : lint(text, s)) {
            if (finding.code()[0] != 'F')
                continue;
            auto at = index.locate(finding.range->start);
            if (skip.count(at.row))
                continue;
            if (auto k = key(at.row, finding.message))
                ours.insert(*k);
        }
        for (const auto& e : theirs[f.string()]) {
            // A package's __init__ has __path__; the engine lints every text as a plain module.
            if (f.filename() == "__init__.py" && e.find("'__path__'") != std::string::npos)
                continue;
            expected.insert(e);
        }
        if (f.filename() == "__init__.py")
            std::erase_if(ours, [](const std::string& e) {
                return e.find("'__path__'") != std::string::npos;
            });
        std::erase_if(expected, [&](const std::string& e) {
            std::size_t sp = e.find(' ');
            return sp != std::string::npos && std::isdigit(static_cast<unsigned char>(e[0])) &&
                   skip.count(std::stoul(e.substr(0, sp)));
        });
        EXPECT_EQ(ours, expected) << f << "\n" << diff(expected, ours);
        compared += expected.size();
    }
    EXPECT_GT(compared, 20u);
}

} // namespace
