#!/usr/bin/env python3
#comment without space
## double hash
"""Module docstring with trailing blanks   
and a second line."""
import os, sys
import re
from collections import (OrderedDict,
    defaultdict)
x=1
y = 2  #bad inline
z = x+y
w = x  +  y
v = x	+ y
if x == None :
    pass
if True == x: pass
l = lambda a : a
def  f( a ,b = 2 , *args, **kwargs ):
    c=a+b
    return  c;
class  C :
    def m(self) :
        return (1,
                 2)
    def n(self):
        d = {'a':1, 'b' :2}
        e = d ['a']
        return d [ 'b' ] , e
    async def o(self):
        await self.m()



def g():
    s = '\d'
    t = r'\d'
    u = f'no placeholders'
    if not s in t:
        pass
    if not s is t:
        pass
    if type(s) == type(''):
        pass
    try:
        pass
    except:
        pass
    return (s +
            t + \
            u)
@property

def h(): pass
value = [i for i in range(10) if i%2]
print(value [1:2], value[1 :2], value[x+1 :])
def k(a, b) -> int : return a
I = 1
O = [1, 2]
with open(os.devnull) as fh: fh.read()
for i in range(3): print(i) ; print(i)
while False: break
a = b = c = 1;
print(a if a else b, c)
def long_function_name_to_make_the_line_long(argument_one, argument_two, argument_three):
    return argument_one
	
x = 1



