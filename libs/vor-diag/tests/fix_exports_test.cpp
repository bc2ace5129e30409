// The Python fix of unused imports keeps every import a module exports through __all__, in any
// form; where the engine cannot tell what __all__ holds, it offers no such fix.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <unistd.h>

#include "vor_diag/fix.hpp"
#include "vor_diag/python.hpp"

#include "shell.hpp" // python-lint's tests

using namespace vor::diag;
using vor::core::Language;
namespace fs = std::filesystem;

namespace {

// Every finding of these codes (the diagnostics run keeps only the first 200).
std::multiset<std::string> findings(std::string_view text,
                                    std::initializer_list<const char*> codes) {
    std::multiset<std::string> out;
    for (const auto& f : vor::python_lint::lint(text, python_lint_settings(LintConfig{})))
        for (const char* code : codes)
            if (f.code() == code)
                out.insert(std::string(code) + ": " + f.message);
    return out;
}

TEST(FixExports, EveryFormOfAllKeepsItsImports) {
    struct Case {
        const char* name;
        const char* text;
        const char* fixed;
    };
    const Case cases[] = {
        {"extend", "from m import a, b\n__all__ = ['x']\n__all__.extend(['a'])\n",
         "from m import a\n__all__ = ['x']\n__all__.extend(['a'])\n"},
        {"append inside an if",
         "import sys\nfrom m import a, b\n__all__ = []\nif sys.platform == 'win32':\n"
         "    __all__.append('a')\n",
         "import sys\nfrom m import a\n__all__ = []\nif sys.platform == 'win32':\n"
         "    __all__.append('a')\n"},
        {"+= inside an if", "from m import a, b\n__all__ = []\nif True:\n    __all__ += ['b']\n",
         "from m import b\n__all__ = []\nif True:\n    __all__ += ['b']\n"},
        {"built from module lists",
         "from m import a, b, c\n_one = ['a']\n_two = ('b',)\n__all__ = _one + list(_two)\n",
         "from m import a, b\n_one = ['a']\n_two = ('b',)\n__all__ = _one + list(_two)\n"},
        {"insert", "from m import a, b\n__all__ = []\n__all__.insert(0, 'b')\n",
         "from m import b\n__all__ = []\n__all__.insert(0, 'b')\n"},
        // What __all__ holds cannot be told: unused imports stay (and are still reported).
        {"a comprehension", "from m import a, b\n__all__ = [n for n in dir() if n[0] != '_']\n",
         "from m import a, b\n__all__ = [n for n in dir() if n[0] != '_']\n"},
        {"another module's list",
         "import other\nfrom m import a\n__all__ = other.__all__ + ['x']\n",
         "import other\nfrom m import a\n__all__ = other.__all__ + ['x']\n"},
        {"extend with a call", "from m import a\n__all__ = []\n__all__.extend(names())\n",
         "from m import a\n__all__ = []\n__all__.extend(names())\n"},
        {"a module list changed later",
         "from m import a, b\n_names = ['a']\n_names.append('b')\n__all__ = _names\n",
         "from m import a, b\n_names = ['a']\n_names.append('b')\n__all__ = _names\n"},
        // Without __all__, or with a plain one, unused imports go as before.
        {"no __all__", "import os\nx = 1\n", "x = 1\n"},
        {"a plain list", "import os\nimport sys\n__all__ = ['sys']\n",
         "import sys\n__all__ = ['sys']\n"},
    };
    for (const Case& c : cases) {
        auto r = fix_with(Language::Python, c.text, {});
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->text, c.fixed) << c.name;
    }
    // An import kept because the list cannot be read is still reported unused.
    EXPECT_EQ(findings("from m import a\n__all__ = [n for n in dir()]\n", {"F401"}).size(), 1u);
    // One exported through extend is used.
    EXPECT_TRUE(
        findings("from m import a\n__all__ = []\n__all__.extend(['a'])\n", {"F401"}).empty());
}

// ---- on real modules ----

const char* const python = "/usr/bin/python3";

bool have_python() {
    return std::system((std::string(python) + " -c 'import ast' >/dev/null 2>&1").c_str()) == 0;
}

using vor::python_lint::testing::read;
using vor::python_lint::testing::run;

// Python's own reading of a file: the names its import statements bind, and every string given
// to __all__ in any form (assignments, +=, extend, append, insert, and module-level lists named in
// them). Lines "import NAME" and "export NAME".
const char* const reader = R"(
import ast, sys
print('read', 'ok')
tree = ast.parse(open(sys.argv[1], encoding='utf-8').read())
lists = {}
for node in tree.body:
    if isinstance(node, ast.Assign) and len(node.targets) == 1 and isinstance(node.targets[0], ast.Name):
        lists[node.targets[0].id] = node.value
def strings(node):
    for n in ast.walk(node):
        if isinstance(n, ast.Constant) and isinstance(n.value, str):
            print('export', n.value)
        elif isinstance(n, ast.Name) and n.id in lists and n.id != '__all__':
            strings(lists.pop(n.id))
for node in ast.walk(tree):
    if isinstance(node, (ast.Import, ast.ImportFrom)):
        for a in node.names:
            print('import', a.asname or a.name.split('.')[0])
    elif isinstance(node, (ast.Assign, ast.AugAssign, ast.AnnAssign)):
        targets = node.targets if isinstance(node, ast.Assign) else [node.target]
        if any(isinstance(t, ast.Name) and t.id == '__all__' for t in targets) and node.value:
            strings(node.value)
    elif isinstance(node, ast.Call) and isinstance(node.func, ast.Attribute):
        f = node.func
        if isinstance(f.value, ast.Name) and f.value.id == '__all__' and f.attr in ('extend', 'append', 'insert'):
            for a in node.args:
                strings(a)
)";

struct Reading {
    bool read = false;
    std::set<std::string> imported, exported;
};

Reading python_reading(const std::string& text) {
    fs::path tmp =
        fs::temp_directory_path() / ("vorpane-fix-exports-" + std::to_string(::getpid()));
    fs::create_directories(tmp);
    std::ofstream(tmp / "reader.py") << reader;
    std::ofstream(tmp / "module.py", std::ios::binary) << text;
    std::string out = run(std::string(python) + " " + (tmp / "reader.py").string() + " " +
                          (tmp / "module.py").string() + " 2>/dev/null");
    fs::remove_all(tmp);
    Reading r;
    std::istringstream lines(out);
    for (std::string kind, name; lines >> kind >> name;) {
        if (kind == "read")
            r.read = true;
        else
            (kind == "import" ? r.imported : r.exported).insert(name);
    }
    return r;
}

TEST(FixExports, RealModulesKeepTheirExportsAndGainNoUndefinedNames) {
    if (!have_python())
        GTEST_SKIP() << "python3 is not installed";
    // Modules that build __all__ in several steps (extend, append, +=, lists of the module).
    const char* const modules[] = {
        "subprocess", "os",          "shutil",           "threading",
        "socket",     "locale",      "pickle",           "tokenize",
        "hashlib",    "http/client", "asyncio/__init__", "unittest/__init__"};
    std::size_t checked = 0;
    for (const char* m : modules) {
        fs::path p = fs::path("/usr/lib/python3.11") / (std::string(m) + ".py");
        if (!fs::exists(p))
            continue;
        std::string text = read(p);
        auto fixed = fix_with(Language::Python, text, {});
        ASSERT_TRUE(fixed) << m;
        // No new undefined names, in the code or in __all__.
        auto before = findings(text, {"F821", "F822"});
        auto after = findings(fixed->text, {"F821", "F822"});
        for (const auto& f : after)
            EXPECT_LE(after.count(f), before.count(f)) << m << ": " << f;
        // Every exported name that was imported still is.
        Reading was = python_reading(text), is = python_reading(fixed->text);
        ASSERT_TRUE(was.read && is.read) << m << ": python could not read it";
        for (const std::string& name : was.exported) {
            if (was.imported.count(name)) {
                EXPECT_TRUE(is.imported.count(name)) << m << ": the fix removed " << name;
            }
        }
        ++checked;
    }
    EXPECT_GT(checked, 8u);
}

} // namespace
