import { describe, expect, it } from "vitest";
import { ApiKeys, type SecretStore } from "./apiKeys";

/** A keyring in memory; `down` makes every call fail as without a Secret Service. */
function keyring(initial: Record<string, string> = {}) {
  const items = new Map(Object.entries(initial));
  const calls: string[] = [];
  const ring = {
    items,
    calls,
    down: false,
    store: {
      get: async (o) => {
        calls.push(`get ${o}`);
        if (ring.down) throw "no Secret Service";
        return items.get(o) ?? null;
      },
      set: async (o, s) => {
        calls.push(`set ${o}`);
        if (ring.down) throw "no Secret Service";
        items.set(o, s);
      },
      delete: async (o) => {
        calls.push(`delete ${o}`);
        if (ring.down) throw "no Secret Service";
        items.delete(o);
      },
    } satisfies SecretStore,
  };
  return ring;
}

describe("ApiKeys", () => {
  it("hands each origin its own key and asks the keyring once per origin", async () => {
    const ring = keyring({ "https://a": "key-a" });
    const keys = new ApiKeys(ring.store);
    const [a1, a2, b] = await Promise.all([
      keys.keyFor("https://a"),
      keys.keyFor("https://a"),
      keys.keyFor("https://b"),
    ]);
    expect([a1, a2, b]).toEqual(["key-a", "key-a", ""]);
    expect(await keys.keyFor("https://a")).toBe("key-a");
    expect(ring.calls).toEqual(["get https://a", "get https://b"]);
  });

  it("stores, replaces and removes keys in the keyring", async () => {
    const ring = keyring();
    const keys = new ApiKeys(ring.store);
    expect(await keys.save("https://a", "k1")).toBe(true);
    expect(await keys.save("https://b", "k2")).toBe(true);
    expect(await keys.save("https://a", "")).toBe(true);
    expect([...ring.items]).toEqual([["https://b", "k2"]]);
    expect([await keys.keyFor("https://a"), await keys.keyFor("https://b")]).toEqual(["", "k2"]);
  });

  it("without a keyring keeps keys for the session and says so", async () => {
    const ring = keyring();
    ring.down = true;
    const keys = new ApiKeys(ring.store);
    expect(await keys.keyFor("https://a")).toBe("");
    expect(await keys.save("https://a", "k1")).toBe(false);
    expect(await keys.keyFor("https://a")).toBe("k1");
    expect(await new ApiKeys(null).save("https://a", "k")).toBe(false);
  });

  it("tries a failed look-up again", async () => {
    const ring = keyring({ "https://a": "k" });
    ring.down = true;
    const keys = new ApiKeys(ring.store);
    expect(await keys.keyFor("https://a")).toBe("");
    ring.down = false;
    expect(await keys.keyFor("https://a")).toBe("k");
  });

  describe("a key found in the stored settings", () => {
    it.each([
      ["moves into an empty keyring", {}, false, true, "old", [["https://a", "old"]]],
      ["gives way to the keyring's key", { "https://a": "ring" }, false, true, "ring", [["https://a", "ring"]]],
      ["stays in use without a keyring", {}, true, false, "old", []],
    ] as const)("%s", async (_n, initial, down, moved, used, items) => {
      const ring = keyring(initial);
      ring.down = down;
      const keys = new ApiKeys(ring.store);
      const adopted = keys.adoptStored("https://a", "old");
      // A request made meanwhile waits for the same answer.
      const during = keys.keyFor("https://a");
      expect(await adopted).toBe(moved);
      expect(await during).toBe(used);
      expect(await keys.keyFor("https://b")).toBe("");
      if (!down) expect([...ring.items]).toEqual(items);
    });
  });
});
