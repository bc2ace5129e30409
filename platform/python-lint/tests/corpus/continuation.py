# Continuation lines, aligned and hanging, right and wrong.
a = (
   42)
b = (
42)
c = (
    42
    )
d = (24,
     42
)
if (
    b):
    pass
e = (
        42)
f = (24,
      42)
g = (24,
    42)
if (a or
    b):
    pass
h = (
    42,
 24)
print("hello",
      "world", end=(
          "x"))
result = some_function_that_takes_arguments('a', 'b', 'c',
    'd', 'e', 'f',
)
foo = long_function_name(var_one, var_two,
                         var_three, var_four)
my_list = [
    1, 2, 3,
    4, 5, 6,
    ]
rv = dict(
    a=1,
    b=2)
rv.update(dict.fromkeys((
    'qualif_nr', 'reasonComment_en', 'reasonComment_fr',
    'reasonComment_de', 'reasonComment_it'), '?'),
          "foo")
troublesome = dict(
    a=1,
        b=2,
)
if True:
	x = (1,
	     2)
	y = (3,
		4)
def long_function_name(
        var_one, var_two, var_three,
        var_four):
    print(var_one)
def other(
    arg1,
    arg2):
    return (arg1 +
            arg2
            - arg1)
t = (1,  2)
u = (1,	2)
v = {'a':  1}
w = [1,
     2 ,  3]
assert (x or
        y)
raise ValueError("a",
                 "b")
with open("a") as f1, \
     open("b") as f2:
    pass
s = ("a"
     "b"
       "c")
z = x if (a
          and b) else y
income = (gross_wages
          + taxable_interest
          + (dividends - qualified_dividends)
          - ira_deduction)
income = (gross_wages +
          taxable_interest -
          ira_deduction)
