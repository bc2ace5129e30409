"""Star imports: names they may define, and where they are not allowed."""
from os.path import *
from .relative import *

__all__ = ['join', 'not_defined_here'] + ['also_missing']


def uses():
    return join(maybe_from_star, another)


def nested_star():
    from os import *


class InClass:
    from os import *


x = 1
del x
print(x)
