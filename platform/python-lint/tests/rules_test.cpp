// Each rule: a snippet it flags, a snippet it leaves alone, and for rules with a safe fix the
// fixed text, which must lint clean for that rule.
#include <gtest/gtest.h>

#include <optional>

#include "vor/python_lint.hpp"

using namespace vor::python_lint;

namespace {

Settings only(std::string_view code) {
    Settings s;
    auto id = rule_by_code(code);
    EXPECT_TRUE(id.has_value()) << code;
    if (id) {
        s.enabled.add(*id);
        s.fixable.add(*id);
    }
    s.line_length = s.line_too_long_limit = 79;
    s.doc_line_limit = 72;
    return s;
}

std::size_t count(std::string_view text, std::string_view code) {
    std::size_t n = 0;
    for (const Finding& f : lint(text, only(code)))
        if (f.code() == code)
            ++n;
    return n;
}

struct Case {
    const char* code;
    const char* flagged;
    const char* clean;
    std::optional<const char*> fixed; // the flagged text after the fix passes
};

const Case cases[] = {
    // E1 indentation
    {"E101", "if x:\n\ty = 1\n        z = 2\n", "if x:\n    y = 1\n", std::nullopt},
    {"E111", "if x:\n   y = 1\n", "if x:\n    y = 1\n", std::nullopt},
    {"E112", "if x:\ny = 1\n", "if x:\n    y = 1\n", std::nullopt},
    {"E113", "x = 1\n    y = 2\n", "x = 1\ny = 2\n", std::nullopt},
    {"E114", "if x:\n    y = 1\n   # comment\n", "if x:\n    y = 1\n    # comment\n", std::nullopt},
    {"E115", "if x:\n# comment\n    y = 1\n", "if x:\n    # comment\n    y = 1\n", std::nullopt},
    {"E116", "x = 1\n    # comment\n", "x = 1\n# comment\n", std::nullopt},
    {"E117", "if x:\n        y = 1\n", "if x:\n    y = 1\n", std::nullopt},
    {"W191", "if x:\n\ty = 1\n", "if x:\n    y = 1\n", std::nullopt},
    // E2 white space
    {"E201", "f( 1)\n", "f(1)\n", "f(1)\n"},
    {"E202", "f(1 )\n", "f(1)\n", "f(1)\n"},
    {"E203", "f(a , b)\nx[1 :2]\n", "f(a, b)\n", "f(a, b)\nx[1:2]\n"},
    {"E211", "f (1)\nd ['k']\n", "f(1)\nd['k']\n", "f(1)\nd['k']\n"},
    {"E221", "x  = 1\n", "x = 1\n", "x = 1\n"},
    {"E222", "x =  1\n", "x = 1\n", "x = 1\n"},
    {"E223", "x\t= 1\n", "x = 1\n", "x = 1\n"},
    {"E224", "x =\t1\n", "x = 1\n", "x = 1\n"},
    {"E225", "x=1\nif x==1: pass\n", "x = 1\ny = -1\nz = x*2\n", "x = 1\nif x == 1: pass\n"},
    {"E231", "f(a,b)\nd = {'a':1}\n", "f(a, b)\nx[1:2]\nt = (1,)\n", "f(a, b)\nd = {'a': 1}\n"},
    {"E251", "f(a = 1)\n", "f(a=1)\ndef g(a: int = 1): pass\n", "f(a=1)\n"},
    {"E252", "def g(a: int=1): pass\n", "def g(a: int = 1): pass\n", "def g(a: int = 1): pass\n"},
    {"E261", "x = 1 # note\n", "x = 1  # note\n", "x = 1  # note\n"},
    {"E262", "x = 1  #note\ny = 2  #:  ok\n", "x = 1  # note\ny = 2  #: ok\n",
     "x = 1  # note\ny = 2  #: ok\n"},
    {"E265", "#note\n", "#!shebang on line 1\n# note\n", "# note\n"},
    {"E266", "## note\n", "# note\n####\n", "# note\n"},
    {"E271", "if  x: pass\nx = a and  b\n", "if x: pass\n", "if x: pass\nx = a and b\n"},
    {"E272", "x = a  and b\n", "x = a and b\n", "x = a and b\n"},
    {"E273", "x = a and\tb\n", "x = a and b\n", "x = a and b\n"},
    {"E274", "x = a\tand b\n", "x = a and b\n", "x = a and b\n"},
    {"E275", "from x import(y)\nif(a): pass\n", "from x import (y)\nyield_ = 1\n",
     "from x import (y)\nif (a): pass\n"},
    // E3 blank lines
    {"E301", "class A:\n    x = 1\n    def f(self):\n        pass\n",
     "class A:\n    x = 1\n\n    def f(self):\n        pass\n",
     "class A:\n    x = 1\n\n    def f(self):\n        pass\n"},
    {"E302", "x = 1\ndef f():\n    pass\n", "x = 1\n\n\ndef f():\n    pass\n",
     "x = 1\n\n\ndef f():\n    pass\n"},
    {"E303", "x = 1\n\n\n\ny = 2\n", "x = 1\n\n\ny = 2\n", "x = 1\n\n\ny = 2\n"},
    {"E304", "@dec\n\ndef f():\n    pass\n", "@dec\ndef f():\n    pass\n",
     "@dec\ndef f():\n    pass\n"},
    {"E305", "def f():\n    pass\nx = 1\n", "def f():\n    pass\n\n\nx = 1\n",
     "def f():\n    pass\n\n\nx = 1\n"},
    {"E306", "def f():\n    x = 1\n    def g():\n        pass\n",
     "def f():\n    x = 1\n\n    def g():\n        pass\n",
     "def f():\n    x = 1\n\n    def g():\n        pass\n"},
    // E4 imports
    {"E401", "import os, sys\n", "import os\nimport sys\nfrom x import a, b\n",
     "import os\nimport sys\n"},
    {"E402", "x = 1\nimport os\n", "\"\"\"doc\"\"\"\nimport os\n__all__ = []\nimport sys\n",
     std::nullopt},
    // E5
    {"E501",
     "x = '"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "'\n",
     "# "
     "http://example.com/"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n",
     std::nullopt},
    {"E502", "x = (1 + \\\n     2)\n", "x = 1 + \\\n    2\n", "x = (1 +\n     2)\n"},
    // E7 statements
    {"E701", "if x: y = 1\n", "if x:\n    y = 1\nd = {'a': 1}\n", std::nullopt},
    {"E702", "x = 1; y = 2\n", "x = 1\n", std::nullopt},
    {"E703", "x = 1;\ny = 2 ;  # c\n", "x = 1\n", "x = 1\ny = 2  # c\n"},
    {"E704", "def f(): pass\n", "def f():\n    pass\n", std::nullopt},
    {"E711", "if x == None: pass\n", "if x is None: pass\n",
     "if x == None: pass\n"}, // unsafe fix: never applied
    {"E712", "if x == True: pass\n", "if x is True: pass\n", "if x == True: pass\n"},
    {"E713", "if not x in y: pass\n", "if x not in y: pass\n", "if x not in y: pass\n"},
    {"E714", "if not x is y: pass\n", "if x is not y: pass\n", "if x is not y: pass\n"},
    {"E721", "if type(a) == type(1): pass\n", "if isinstance(a, int): pass\n", std::nullopt},
    {"E722", "try:\n    pass\nexcept:\n    pass\n",
     "try:\n    pass\nexcept ValueError:\n    pass\n", std::nullopt},
    {"E731", "f = lambda x: 2 * x\n", "def f(x):\n    return 2 * x\n", std::nullopt},
    {"E741", "l = 1\n", "length = 1\n", std::nullopt},
    {"E742", "class I:\n    pass\n", "class Item:\n    pass\n", std::nullopt},
    {"E743", "def O():\n    pass\n", "def other():\n    pass\n", std::nullopt},
    // W
    {"W291", "x = 1  \n", "x = 1\n", "x = 1\n"},
    {"W292", "x = 1", "x = 1\n", "x = 1\n"},
    {"W293", "x = 1\n  \ny = 2\n", "x = 1\n\ny = 2\n", "x = 1\n\ny = 2\n"},
    {"W391", "x = 1\n\n\n", "x = 1\n", "x = 1\n"},
    {"W605", "x = '\\d'\n", "x = r'\\d'\ny = '\\n'\n", "x = '\\\\d'\n"},
    {"W505", "# aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa\n",
     "# short\n", std::nullopt},
    // F
    {"F401", "import os\nimport sys, re\nfrom a import (b,\n    c)\nprint(c, re)\n",
     "import os\nos.getcwd()\nfrom x import y\n__all__ = ['y']\n",
     "import re\nfrom a import (\n    c)\nprint(c, re)\n"},
    {"F403", "from os import *\n", "from os import path\n", std::nullopt},
    {"F541", "x = f'abc'\ny = f'a' 'b'\n", "x = f'{a}'\ny = f'{a}' 'b'\n",
     "x = 'abc'\ny = 'a' 'b'\n"},
    {"F632", "if x is 'a': pass\nif x is not 1: pass\n", "if x is None: pass\nif x == 'a': pass\n",
     "if x == 'a': pass\nif x != 1: pass\n"},
    {"F811", "import os\nimport os\nos.x\n", "import os\nos.x\nimport os\nos.y\n", std::nullopt},
    {"F821", "print(undefined)\ndef f():\n    return other\n",
     "def f():\n    return later\nlater = 1\ntry:\n    g\nexcept NameError:\n    pass\n",
     std::nullopt},
    {"F841", "def f():\n    x = 1\n    try:\n        pass\n    except E as e:\n        pass\n",
     "def f():\n    x = 1\n    return x\ndef g():\n    a, b = h()\n", std::nullopt},
};

TEST(Rules, EachRuleFlagsAndLeavesAloneAndFixes) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_GT(count(c.flagged, c.code), 0u) << "flagged: " << c.flagged;
        EXPECT_EQ(count(c.clean, c.code), 0u) << "clean: " << c.clean;
        auto id = rule_by_code(c.code);
        ASSERT_TRUE(id);
        if (!c.fixed)
            continue;
        auto fixed = lint_fix(c.flagged, only(c.code));
        ASSERT_TRUE(fixed.ok());
        EXPECT_EQ(fixed->source, *c.fixed);
        bool unsafe = std::string_view(c.code) == "E711" || std::string_view(c.code) == "E712";
        if (!unsafe) {
            EXPECT_FALSE(fixed->applied.empty());
            EXPECT_EQ(count(fixed->source, c.code), 0u)
                << "fixed text still flagged: " << fixed->source;
        } else {
            EXPECT_TRUE(fixed->applied.empty());
        }
    }
}

TEST(Rules, EveryRuleWithAFixHasACase) {
    for (const Rule& r : rules()) {
        if (!r.fixable || r.status == RuleStatus::Deprecated)
            continue;
        bool found = false;
        for (const Case& c : cases)
            if (r.code == c.code && c.fixed)
                found = true;
        EXPECT_TRUE(found) << r.code;
    }
}

TEST(Rules, MessagesFollowTheCommunityTexts) {
    struct M {
        const char* code;
        const char* text;
        const char* message;
    };
    const M messages[] = {
        {"E501",
         "x = 1  # "
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa aaaaaaaaaaa\n",
         "line too long (84 > 79 characters)"},
        {"E302", "x = 1\n\ndef f():\n    pass\n", "expected 2 blank lines, found 1"},
        {"E303", "x = 1\n\n\n\n\ny = 2\n", "too many blank lines (4)"},
        {"E711", "x != None\n", "comparison to None should be 'if cond is not None:'"},
        {"E712", "x == False\n",
         "comparison to False should be 'if cond is False:' or 'if not cond:'"},
        {"W605", "x = '\\.'\n", "invalid escape sequence '\\.'"},
        {"F401", "import os.path as p\n", "'os.path as p' imported but unused"},
        {"F401", "from . import x\n", "'.x' imported but unused"},
        {"F811", "def f(): pass\ndef f(): pass\n", "redefinition of unused 'f' from line 1"},
        {"F403", "from .m import *\n", "'from .m import *' used; unable to detect undefined names"},
    };
    for (const M& m : messages) {
        auto findings = lint(m.text, only(m.code));
        ASSERT_FALSE(findings.empty()) << m.code;
        EXPECT_EQ(findings.front().message, m.message) << m.code;
    }
}

TEST(Rules, ScopeModel) {
    struct S {
        const char* text;
        std::vector<std::string> codes; // F findings, in order
    };
    const S cases[] = {
        // A class body's names are not visible in its methods.
        {"class A:\n    x = 1\n    def f(self):\n        return x\n", {"F821"}},
        // Comprehension variables do not leak.
        {"y = [i for i in range(3)]\nprint(i)\n", {"F821"}},
        // Conditional imports in different branches are no redefinition.
        {"try:\n    import json\nexcept ImportError:\n    import simplejson as json\njson.x\n", {}},
        {"if a:\n    def f(): pass\nelse:\n    def f(): pass\n", {"F821"}},
        // Closures use the outer variable.
        {"def f():\n    x = 1\n    def g():\n        return x\n    return g\n", {}},
        // global and nonlocal.
        {"def f():\n    global G\n    G = 1\n", {}},
        {"def f():\n    a = 1\n    def g():\n        nonlocal a\n        a = 2\n    return g\n",
         {}},
        // locals() uses everything.
        {"def f():\n    x = 1\n    return locals()\n", {}},
        // Star imports hide undefined names.
        {"from m import *\nprint(anything)\n", {"F403", "F405"}},
        // del unbinds.
        {"x = 1\ndel x\nprint(x)\n", {"F821"}},
        // Walrus in a comprehension binds in the function.
        {"def f(d):\n    if any((y := v) for v in d):\n        return y\n", {}},
        // Decorated overloads are no redefinition.
        {"from typing import overload\n@overload\ndef f(x: int) -> int: ...\n@overload\ndef f(x: "
         "str) -> str: ...\ndef f(x): return x\n",
         {}},
        // String annotations are read.
        {"from typing import List\ndef f(x: 'List[int]'): pass\n", {}},
        {"def f(x: 'Missing'): pass\n", {"F821"}},
        // match captures bind.
        {"match v:\n    case [a, *rest]:\n        print(a, rest)\n    case Point(x=px):\n        "
         "print(px)\n",
         {"F821", "F821"}},
        // Exception names end with their handler.
        {"try:\n    pass\nexcept ValueError as e:\n    print(e)\nprint(e)\n", {"F821"}},
    };
    Settings s = Settings::defaults();
    for (const S& c : cases) {
        std::vector<std::string> got;
        for (const Finding& f : lint(c.text, s))
            if (f.code()[0] == 'F')
                got.emplace_back(f.code());
        EXPECT_EQ(got, c.codes) << c.text;
    }
}

} // namespace
