// Each rule: a snippet it flags, a snippet it leaves alone, and for rules with a safe fix the
// fixed text, which must lint clean for that rule.
#include <gtest/gtest.h>

#include <optional>

#include "vor/python_lint.hpp"

using namespace vor::python_lint;

namespace {

// Runs each catalogue rule on its own against snippets: only builds settings in which just that
// rule is enabled and fixable, with limits of 79 for code and 72 for doc lines, and count lints
// under them and tallies that code's findings. The cases table drives the main test, which checks
// flagged and clean texts and, where given, the exact result of lint_fix; two more tests check
// that every reporting rule and every fixable rule has a row. Further tests pin exact message
// texts and the F findings the scope model gives under the default settings.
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

// Findings are filtered by code as well, so a syntax error in a snippet does not count.
std::size_t count(std::string_view text, std::string_view code) {
    std::size_t n = 0;
    for (const Finding& f : lint(text, only(code)))
        if (f.code() == code)
            ++n;
    return n;
}

// One row per check: flagged must yield at least one finding of code, clean none; a code may have
// several rows. When fixed is set, lint_fix on flagged must return exactly that text.
struct Case {
    const char* code;
    const char* flagged;
    const char* clean;
    std::optional<const char*> fixed; // the flagged text after the fix passes
};

// 260 targets before a starred one: more than an unpacking can take.
const std::string many_targets_text = [] {
    std::string s = "(";
    for (int i = 0; i < 260; ++i)
        s += "a" + std::to_string(i) + ", ";
    return s + "*rest) = range(300)\n";
}();
// Points into the string above, which is defined earlier in this file and so is built before cases
// reads the pointer, and which lives for the whole program.
const char* const many_targets = many_targets_text.c_str();

// Rows are grouped by rule family. For E711 and E712 fixed equals flagged because their fixes are
// never applied. Many flagged texts hold two statements so both forms of a check are hit, such as
// E203 before a comma and before a slice colon.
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
    {"E226", "x = a+b\n", "x = a + b\ny = -1\n", "x = a + b\n"},
    {"E227", "x = a|b\n", "x = a | b\n", "x = a | b\n"},
    {"E228", "x = a%b\n", "x = a % b\n", "x = a % b\n"},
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
     "def f():\n    x = 1\n    return x\ndef g():\n    a, b = h()\n",
     std::nullopt}, // Continuation lines
    {"E121", "a = (\n   42)\n", "a = (\n    42)\n", std::nullopt},
    {"E122", "a = (\n42)\n", "a = (\n    42)\n", std::nullopt},
    {"E123", "a = (\n    42\n    )\n", "a = (\n    42\n)\n", std::nullopt},
    {"E124", "a = (24,\n     42\n)\n", "a = (24,\n     42)\n", std::nullopt},
    {"E125", "if (\n    b):\n    pass\n", "if (\n        b):\n    pass\n", std::nullopt},
    {"E126", "a = (\n        42)\n", "a = (\n    42)\n", std::nullopt},
    {"E127", "a = (24,\n      42)\n", "a = (24,\n     42)\n", std::nullopt},
    {"E128", "a = (24,\n    42)\n", "a = (24,\n     42)\n", std::nullopt},
    {"E129", "if (a or\n    b):\n    pass\n", "if (a\n        or b):\n    pass\n", std::nullopt},
    {"E131", "a = (\n    42,\n 24)\n", "a = (\n    42,\n    24)\n", std::nullopt},
    // A "# noqa" anywhere in the statement switches the continuation checks off for all of it,
    // as pycodestyle does.
    {"E128", "f(1,\n 2)\n", "f(1,  # noqa: E501\n 2)\n", std::nullopt},
    {"E241", "a = (1,  2)\nb = {'k':   3}\n", "a = (1, 2)\n", "a = (1, 2)\nb = {'k': 3}\n"},
    {"E242", "a = (1,\t2)\n", "a = (1, 2)\n", "a = (1, 2)\n"},
    {"W503", "x = (a\n     + b)\n", "x = (a +\n     b)\nf(\n    -x)\n", std::nullopt},
    {"W504", "x = (a +\n     b)\n", "x = (a\n     + b)\ny = '''\n''' + ''\n", std::nullopt},
    // Imports and names
    {"F402", "import os\nfor os in range(3):\n    pass\n",
     "import os\nfor x in range(3):\n    os.x\n", std::nullopt},
    {"F404", "import os\nfrom __future__ import annotations\n",
     "\"\"\"Doc.\"\"\"\nfrom __future__ import annotations\nimport os\nos.x\n", std::nullopt},
    {"F405", "from m import *\nprint(name)\n", "from m import name\nprint(name)\n", std::nullopt},
    {"F406", "def f():\n    from m import *\n", "from m import *\n", std::nullopt},
    {"F407", "from __future__ import braces\n", "from __future__ import division\n", std::nullopt},
    {"F633", "import sys\nprint >>sys.stderr, 'x'\n", "import sys\nprint('x', file=sys.stderr)\n",
     std::nullopt},
    {"F722", "def f(x: 'a b'): pass\n", "def f(x: 'int'): pass\n", std::nullopt},
    {"F723", "x = []  # type: List[\n", "x = []  # type: ignore[misc]\ny = 1  # type: int\n",
     std::nullopt},
    {"F811", "import os\ndef f(os):\n    return os\n", "import os\ndef f(path):\n    return os.x\n",
     std::nullopt},
    {"F822", "__all__ = ['missing']\n", "present = 1\n__all__ = ['present']\n", std::nullopt},
    {"F823", "x = 1\ndef f():\n    print(x)\n    x = 2\n    return x\n",
     "x = 1\ndef f():\n    x = 2\n    print(x)\n    return x\n", std::nullopt},
    // An import exported through __all__.extend, append or insert is used (pyflakes reads only
    // "__all__ =" and "+="; the engine reads every form, so its fix never removes such imports).
    {"F401", "from m import a, b\n__all__ = []\n__all__.extend(['a'])\n",
     "from m import a\n__all__ = []\n__all__.extend(['a'])\n",
     "from m import a\n__all__ = []\n__all__.extend(['a'])\n"},
    // Format strings
    {"F501", "'%' % x\n", "'%%' % ()\n", std::nullopt},
    {"F502", "'%(k)s' % (1,)\n", "'%(k)s' % {'k': 1}\n", std::nullopt},
    {"F503", "'%s %s' % {'k': 1}\n", "'%s %s' % (1, 2)\n", std::nullopt},
    {"F504", "'%(a)s' % {'a': 1, 'b': 2}\n", "'%(a)s' % {'a': 1}\n", std::nullopt},
    {"F505", "'%(a)s %(b)s' % {'a': 1}\n", "'%(a)s' % {'a': 1}\n", std::nullopt},
    {"F506", "'%s %(a)s' % (1,)\n", "'%s %s' % (1, 2)\n", std::nullopt},
    {"F507", "'%s %s' % (1,)\n", "'%s' % (1,)\n'%s' % x\n", std::nullopt},
    {"F508", "'%(a)*d' % {'a': 1}\n", "'%*d' % (2, 1)\n", std::nullopt},
    {"F509", "'%y' % (1,)\n", "'%r %a %%' % (1, 2)\n", std::nullopt},
    {"F521", "'{'.format(1)\n'{0!x'.format(1)\n", "'{{}}'.format()\n", std::nullopt},
    {"F522", "'{a}'.format(a=1, b=2)\n", "'{a}'.format(a=1)\n'{a}'.format(**k)\n", std::nullopt},
    {"F523", "'{}'.format(1, 2)\n", "'{} {}'.format(1, 2)\n'{}'.format(*args)\n", std::nullopt},
    {"F524", "'{} {}'.format(1)\n'{x}'.format()\n", "'{x.y[0]}'.format(x=1)\n", std::nullopt},
    {"F525", "'{} {0}'.format(1)\n", "'{0} {0}'.format(1)\n'{} {}'.format(1, 2)\n", std::nullopt},
    // Literals
    {"F601", "d = {'a': 1, 'a': 2}\ne = {1: 'x', 1.0: 'y'}\n",
     "d = {'a': 1, 'a': 1}\ne = {'a': 1, 'b': 1}\n", std::nullopt},
    {"F602", "d = {k: 1, k: 2}\n", "d = {k: 1, j: 2}\n", std::nullopt},
    {"F621", many_targets, "(a, *rest) = range(3)\n", std::nullopt},
    {"F622", "a, *b, *c = d\n", "a, *b = d\n", std::nullopt},
    {"F631", "assert (x, 'message')\n", "assert x, 'message'\nassert ()\n", std::nullopt},
    {"F634", "if (x, y):\n    pass\nz = 1 if (x,) else 2\n", "if x:\n    pass\nif ():\n    pass\n",
     std::nullopt},
    // Statements
    {"F701", "def f():\n    break\n",
     "for x in y:\n    break\nwhile True:\n    async def g():\n        break\n", std::nullopt},
    {"F702", "for x in y:\n    pass\nelse:\n    continue\n", "for x in y:\n    continue\n",
     std::nullopt},
    {"F704", "yield x\nclass A:\n    await y\n",
     "def f():\n    yield x\nc = [(yield) for _ in x]\n", std::nullopt},
    {"F706", "return 1\n", "def f():\n    return 1\n", std::nullopt},
    {"F707", "try:\n    pass\nexcept:\n    pass\nexcept ValueError:\n    pass\n",
     "try:\n    pass\nexcept ValueError:\n    pass\nexcept:\n    pass\n", std::nullopt},
    {"F831", "def f(a, a): pass\ng = lambda b, *b: b\n", "def f(a, b): pass\n", std::nullopt},
    {"F901", "raise NotImplemented\nraise NotImplemented('x')\n",
     "raise NotImplementedError\nreturn NotImplemented\n", std::nullopt},
};

TEST(Rules, EachRuleFlagsAndLeavesAloneAndFixes) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Each text is linted with only this rule on, so no other rule's findings interfere.
        EXPECT_GT(count(c.flagged, c.code), 0u) << "flagged: " << c.flagged;
        EXPECT_EQ(count(c.clean, c.code), 0u) << "clean: " << c.clean;
        auto id = rule_by_code(c.code);
        // An unknown code ends the whole test here, not just this row.
        ASSERT_TRUE(id);
        if (!c.fixed)
            continue;
        // The fix runs under the same single-rule settings, so only this rule's fixes can change
        // the text.
        auto fixed = lint_fix(c.flagged, only(c.code));
        ASSERT_TRUE(fixed.ok());
        EXPECT_EQ(fixed->source, *c.fixed);
        // E711 and E712 fixes are unsafe: their rows expect nothing in applied. Every other fixed
        // row must apply at least one fix and leave no finding of its code.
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

TEST(Rules, EveryRuleThatReportsHasACase) {
    for (const Rule& r : rules()) {
        // Removed rules and E902 are exempt; every other rule, deprecated ones included, needs at
        // least one row.
        if (r.status == RuleStatus::Removed || r.code == "E902")
            continue;
        bool found = false;
        for (const Case& c : cases)
            found = found || r.code == c.code;
        EXPECT_TRUE(found) << r.code;
    }
}

TEST(Rules, EveryRuleWithAFixHasACase) {
    for (const Rule& r : rules()) {
        // Deprecated rules are exempt, so a fixable rule needs a row with fixed text only while it
        // is not deprecated.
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
    // Only the first finding's message is compared. The E501 line measures 84 characters against
    // the 79 limit that only sets, and the E303 text has four blank lines before y.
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
    // Each row lists the F codes expected, in order. In the match row the two F821 are for v and
    // Point, never defined, while a, rest and px bind; in the if/else row the F821 is the
    // undefined condition a, not the second f.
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
    // The defaults enable the F rules; non-F findings are ignored below.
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
