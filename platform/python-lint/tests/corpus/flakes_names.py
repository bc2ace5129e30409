"""Cases for the F rules: each construct here is one a rule reports or must leave alone."""
from __future__ import annotations, division
from __future__ import braces, generators as gens

import os
import os.path
import sys as system, json
from collections import OrderedDict as OD, namedtuple
from typing import List, Optional, cast, TypeVar, overload, NamedTuple
import typing
from . import sibling

__all__ = ['exported', 'missing_export'] + ['also_missing']
__all__ += ['extra']

from __future__ import print_function


def exported():
    pass


def uses_format(a, b):
    '%s %s' % (a,)
    '%(x)s' % (a, b)
    '%s %s' % {'x': 1, 'y': 2}
    '%(x)s %(y)s' % {'x': 1, 'z': 2}
    '%s %(x)s' % (a,)
    '%*s' % {'k': 1}
    '%y' % (a,)
    '%' % a
    'no placeholders' % (a,)
    '{} {}'.format(a)
    '{0} {}'.format(a, b)
    '{a} {b}'.format(a=1, c=2)
    '{'.format(a)
    '{0:{1:{2}}}'.format(a, b, 1)
    '{} {}'.format(a, b, 3, 4)
    '{x.y[0]} {0}'.format(a, x=b)
    '{} {}'.format(*a)
    f'nothing'
    f'{a}' f'b'
    f'{a:{b}}'
    print(f'{f"inner"}')
    return '{0!r:>{1}}'.format(a, b)


def comparisons(x):
    if x is 'str':
        pass
    if x is not (1, 2):
        pass
    if () is x:
        pass
    if x is None or x is True or x is ...:
        pass
    assert (x, 'message')
    assert ()
    if (x, 1):
        pass
    elif (x,):
        pass
    y = 1 if (x, 2) else 0
    return y


def dicts(k):
    a = {'a': 1, 'a': 2}
    b = {1: 'x', 1.0: 'y', True: 'z'}
    c = {k: 1, k: 2}
    d = {'same': 1, 'same': 1}
    e = {b'k': 1, b'k': 2, (1, 'a'): 3, (1, 'a'): 4}
    return a, b, c, d, e


def starred(seq):
    a, *b, *c = seq
    [d, *e] = seq
    for f, *g in seq:
        pass
    return a, b, c, d, e, f, g


def flow():
    for i in range(3):
        break
    else:
        continue
    while True:
        def inner():
            break
        continue
    class K:
        continue
    try:
        pass
    except:
        pass
    except ValueError:
        pass
    raise NotImplemented


def flow2():
    raise NotImplemented('x')


def duplicates(a, b, a, *b, **a):
    pass


lam = lambda x, x: x


class Body:
    return 1
    yield 2
    x = [(yield 3) for _ in range(2)]


return 4
yield 5
await something_undefined


def shadows():
    for os in range(3):
        pass
    for json in range(3):
        print(json)


def local_undefined():
    print(sys)
    sys = 1
    return sys


def builtin_undefined():
    print(len)
    len = 3
    return len


def unused(a):
    b = 1
    c: int = 2
    d: int
    (e := 3)
    with open(a) as f:
        pass
    with open(a) as (g, h):
        pass
    try:
        pass
    except ValueError as err:
        pass
    match a:
        case [x1, *rest]:
            pass
        case {'k': v, **kw}:
            pass
        case Point(x=px) as whole:
            pass
        case _:
            pass
    __tracebackhide__ = True
    _ = 4
    return locals


def annotations(x: 'List[int]', y: 'Undefined1', z: 'bad syntax here') -> 'Optional[Undef2]':
    v: 'List[Undef3]' = []
    w = cast('Undef4', x)
    T = TypeVar('T', 'int', bound='Undef5')
    P = NamedTuple('P', [('a', 'Undef6')])
    q: List['Undef7'] = []
    return v, w, T, P, q


@overload
def over(a: int) -> int: ...
@overload
def over(a: str) -> str: ...
def over(a): return a


def redefined(): pass
def redefined(): pass


class Redef:
    def m(self): pass
    def m(self): pass


import os
print(OD, namedtuple, system, sibling, typing, gens)
print >>sys.stderr, "x"
print(undefined_name)
del undefined_deleted


def nested_star():
    from os import *


def conditional_import(flag):
    if flag:
        import re
    else:
        import re
    return re


try:
    import zlib
except ImportError:
    zlib = None

x = 1; del x; x


def typed(a, b):
    # type: (int, *str) -> Undef8
    c = []  # type: List[Undef9]
    d = 1  # type: ignore
    e = 2  # type: bad syntax (
    for f in c:  # type: int
        pass
    return c, d, e
