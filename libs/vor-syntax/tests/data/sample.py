"""Small inventory tool: reads records, groups them and prints a report."""
from __future__ import annotations

import json
import re
from dataclasses import dataclass, field
from typing import Iterable

MAX_ITEMS = 500
NAME_RE = re.compile(r"^[A-Za-z_][\w-]*$")


@dataclass
class Item:
    name: str
    count: int = 0
    tags: list[str] = field(default_factory=list)

    def label(self) -> str:
        """The name with its count, e.g. "bolt (3)"."""
        return f"{self.name} ({self.count})"


class Inventory:
    def __init__(self, items: Iterable[Item] = ()) -> None:
        self._items: dict[str, Item] = {}
        for item in items:
            self.add(item)

    def add(self, item: Item) -> None:
        if not NAME_RE.match(item.name):
            raise ValueError(f"bad name: {item.name!r}")
        if len(self._items) >= MAX_ITEMS:
            return
        existing = self._items.get(item.name)
        if existing is None:
            self._items[item.name] = item
        else:
            existing.count += item.count  # merge

    def report(self) -> str:
        lines = [i.label() for i in sorted(self._items.values(), key=lambda i: -i.count)]
        return "\n".join(lines) or "(empty)"


def load(path: str) -> Inventory:
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    return Inventory(Item(**d) for d in data if d.get("count", 0) > 0)


if __name__ == "__main__":
    print(load("items.json").report(), "✓")
