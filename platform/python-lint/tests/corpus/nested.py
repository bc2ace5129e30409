import sys


class Outer:
    """Doc."""
    attr = 1
    def method(self):
        def inner():
            return self
        x = inner()
        # comment before nested
        def other():
            pass
        return x, other



    def after_gap(self):
        if self:
            return [
                1,
                2,
            ]
        else:
            return {
                'k': (1, 2),
            }
# top comment
def top():
    pass
if __name__ == '__main__':
    top()
    sys.exit(0)
