// The 44 themes: colour scheme and colours per id, the derived colours, the base palette.
import { assertEqual, eventually, test } from "./harness.mjs";

const DARK = [
  "abyss",
  "cobalt",
  "dracula",
  "forest",
  "graphite",
  "midnight",
  "mocha",
  "navy",
  "nord",
  "plum",
  "rosepine",
  "amber",
  "contrast",
  "neon",
  "retro",
  "vaporwave",
  "glass",
  "luxe",
];
const LIGHT = [
  "brutalist",
  "ink",
  "aqua",
  "arctic",
  "azure",
  "corporate",
  "denim",
  "ios",
  "material",
  "minimal",
  "mint",
  "ocean",
  "periwinkle",
  "sapphire",
  "solarized",
  "teal",
  "candy",
  "honey",
  "rose",
  "skeuomorphic",
  "sunset",
  "coffee",
  "editorial",
  "elegant",
  "organic",
  "terracotta",
];
const OWN = [
  "--bg",
  "--panel",
  "--panel2",
  "--inset",
  "--line",
  "--text",
  "--mut",
  "--dim",
  "--accent",
  "--on-accent",
  "--ok",
  "--syn-t",
  "--syn-f",
  "--syn-n",
  "--syn-a",
];
const ALL = [...OWN, "--line2", "--sel", "--cur", "--syn-kw", "--syn-s", "--syn-c", "--syn-p", "--err"];

const TELLING = {
  cobalt:
    "dark; #0a1030, #141b45, #1e2860, #0c1236, #26305f; #e9ecff, #a9b2e0, #6d78b0; #3b6bff, #050a22, #3ddc97; #4da8ff, #7c5cff, #ffcf5b, #5c85ff",
  glass:
    "dark; #0b1020, rgba(255,255,255,.07), rgba(255,255,255,.05), rgba(255,255,255,.04), rgba(255,255,255,.14); #f3f5ff, #c0c6e6, #8a92bd; #7c8cff, #0a0f24, #54e3a0; #5bb8ff, #c081ff, #ffce5b, #9aa6ff",
  contrast:
    "dark; #000000, #0a0a0a, #161616, #050505, #ffffff; #ffffff, #e6e6e6, #b8b8b8; #ffff00, #000000, #00e676; #40c4ff, #00ffff, #ffd400, #ffe600",
  brutalist:
    "light; #f5f3eb, #ffffff, #eae6d8, #ffffff, #000000; #000000, #000000, #3a3a3a; #ffe600, #000000, #0aa84f; #0066ff, #ff3b00, #ff8a00, #ffd500",
};

const BASE = {
  "--bg": "#0c111e",
  "--panel": "#121a2c",
  "--panel2": "#0f1626",
  "--inset": "#0a0f1a",
  "--line": "#222c46",
  "--line2": "#1a2338",
  "--text": "#d6deee",
  "--mut": "#8b93a9",
  "--dim": "#5d6680",
  "--accent": "#4c7dff",
  "--on-accent": "#f2f6ff",
  "--ok": "#3fb26f",
  "--err": "#ff5c5c",
  "--sel": "rgba(76, 125, 255, .22)",
  "--cur": "rgba(140, 165, 255, .07)",
  "--syn-kw": "#7aa2ff",
  "--syn-t": "#5fd4d0",
  "--syn-f": "#b699ff",
  "--syn-s": "#7ecb89",
  "--syn-n": "#e6b45e",
  "--syn-c": "#6b7797",
  "--syn-a": "#9ecbff",
  "--syn-p": "#8a95b4",
};

/** Resolves colours the way the page paints them: each property, and each expression, through a probe element. */
function resolveIn(page, themeId, props, expressions) {
  return page.evaluate(
    ([id, props, expressions]) => {
      document.documentElement.setAttribute("data-theme", id);
      const probe = document.createElement("div");
      document.body.append(probe);
      const paint = (value) => {
        probe.style.color = "";
        probe.style.color = value;
        return getComputedStyle(probe).color;
      };
      const out = {
        scheme: getComputedStyle(document.documentElement).colorScheme,
        props: Object.fromEntries(props.map((p) => [p, paint(`var(${p})`)])),
        exprs: Object.fromEntries(Object.entries(expressions).map(([k, v]) => [k, paint(v)])),
      };
      probe.remove();
      return out;
    },
    [themeId, props, expressions],
  );
}

const DERIVED = {
  "--line2": "color-mix(in oklab, var(--line) 55%, var(--bg))",
  "--sel": "color-mix(in oklab, var(--accent) 22%, transparent)",
  "--cur": "color-mix(in oklab, var(--text) 6%, transparent)",
  "--syn-kw": "var(--accent)",
  "--syn-s": "var(--ok)",
  "--syn-c": "var(--dim)",
  "--syn-p": "var(--mut)",
  "--err": "#ff5c5c",
};

test("themes: every id has its colour scheme, its own colours and the derived seven", async ({ page }) => {
  assertEqual(DARK.length + LIGHT.length, 44, "ids in the table");
  const base = await resolveIn(page, "no-such-theme", OWN, {});
  for (const [ids, scheme] of [
    [DARK, "dark"],
    [LIGHT, "light"],
  ]) {
    for (const id of ids) {
      const r = await resolveIn(page, id, ALL, DERIVED);
      assertEqual(r.scheme, scheme, `${id} colour scheme`);
      for (const [prop, expr] of Object.entries(DERIVED)) assertEqual(r.props[prop], r.exprs[prop], `${id} ${prop}`);
      const same = OWN.filter((p) => r.props[p] === base.props[p]);
      assertEqual(same.length < 3, true, `${id} sets its own colours (equal to the base palette: ${same})`);
    }
  }
});

test.each(Object.entries(TELLING).map(([id, spec]) => ({ id, spec })))(
  "themes: the colours of {id}",
  async ({ page }, row) => {
    const [scheme, ...groups] = row.spec.split("; ");
    const values = groups.join(", ").split(/, (?![^(]*\))/);
    const expected = Object.fromEntries(OWN.map((p, i) => [p, values[i]]));
    const r = await resolveIn(page, row.id, OWN, expected);
    assertEqual(r.scheme, scheme, "scheme");
    for (const p of OWN) assertEqual(r.props[p], r.exprs[p], `${row.id} ${p} (${expected[p]})`);
  },
);

test(
  "themes: an unknown stored id leaves the base palette and no entry chosen",
  async ({ page }) => {
    const r = await resolveIn(page, "no-such-theme", Object.keys(BASE), BASE);
    assertEqual(r.scheme, "dark", "scheme");
    for (const p of Object.keys(BASE)) assertEqual(r.props[p], r.exprs[p], `base ${p}`);
    await eventually(
      () => page.evaluate(() => document.documentElement.getAttribute("data-theme")),
      "no-such-theme",
      "attribute kept",
    );
    await eventually(() => page.locator(".theme-select").inputValue(), "", "theme choice");
  },
  { storage: { "vorpane-theme": "no-such-theme" } },
);

// The classes the editor's renderer gives each style role (roleClass in src/editor/layers.tsx)
// and the colour each takes.
const ROLE_CLASSES = [
  ["plain", "r-plain", "--text"],
  ["keyword", "r-kw", "--syn-kw"],
  ["type", "r-type", "--syn-t"],
  ["function", "r-fn", "--syn-f"],
  ["string", "r-str", "--syn-s"],
  ["number", "r-num", "--syn-n"],
  ["comment", "r-cmt", "--syn-c"],
  ["attribute", "r-attr", "--syn-a"],
  ["punctuation", "r-punc", "--syn-p"],
];

test("themes: the style roles of the editor take the syntax colours", async ({ page }) => {
  const colours = await page.evaluate(
    ([themes, roles]) => {
      const probe = document.createElement("span");
      document.body.append(probe);
      const out = [];
      for (const theme of themes) {
        document.documentElement.setAttribute("data-theme", theme);
        for (const [role, cls, prop] of roles) {
          probe.className = cls;
          probe.style.color = "";
          const got = [getComputedStyle(probe).color, getComputedStyle(probe).fontStyle];
          probe.className = "";
          probe.style.color = `var(${prop})`;
          out.push([`${theme} ${role}`, got[0] === getComputedStyle(probe).color, role, got[1]]);
        }
      }
      probe.remove();
      return out;
    },
    [["no-such-theme", ...DARK, ...LIGHT], ROLE_CLASSES],
  );
  assertEqual(colours.length, 45 * ROLE_CLASSES.length, "roles checked");
  for (const [what, same, role, style] of colours) {
    assertEqual(same, true, `${what} colour`);
    assertEqual(style, role === "comment" ? "italic" : "normal", `${what} font style`);
  }
});
