// The local conversions of preview mode, run in the browser itself: the page's module is
// bundled on its own and evaluated in a page, so the browser's own parsers and decoders
// give the answers and messages.
import path from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import { assertEqual, test } from "./harness.mjs";

const webRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
let bundle = null;

async function previewModule(page) {
  if (!bundle) {
    const out = await build({
      configFile: false,
      root: webRoot,
      logLevel: "silent",
      build: {
        write: false,
        minify: false,
        lib: { entry: path.join(webRoot, "src/bridge/preview.ts"), formats: ["iife"], name: "VorPreview" },
      },
    });
    bundle = (Array.isArray(out) ? out[0] : out).output[0].code;
  }
  await page.evaluate(`${bundle}\nwindow.VorPreview = VorPreview;`);
}

const run = (page, op, text) =>
  page.evaluate(
    ([op, text]) =>
      window.VorPreview.convertLocal(op, text).then(
        (ok) => ({ ok }),
        (err) => ({ err }),
      ),
    [op, text],
  );

const CASES = [
  ["hex.decode", "4 1 4 2", { ok: "AB" }],
  ["hex.decode", "414", { err: "odd number of hex digits" }],
  ["hex.decode", "4x41", { err: 'invalid hex digits "4x" at position 0' }],
  ["hex.decode", "c328", { ok: "\uFFFD(" }],
  ["hex.encode", "Aé€", { ok: "41c3a9e282ac" }],
  ["case.snake", "parseJSONValue x-y", { ok: "parse_jsonvalue_x_y" }],
  ["case.camel", "Hello big_WORLD", { ok: "helloBigWorld" }],
  ["case.title", "hello   wORLD", { ok: "Hello W Orld" }],
  ["case.kebab", "someValue2Go", { ok: "some-value2-go" }],
  ["case.upper", "ß", { ok: "SS" }],
  ["lines.sort", "b\na", { ok: "a\nb\n" }],
  ["lines.sort", "b\na\n", { ok: "a\nb\n" }],
  ["lines.sortdesc", "a\nc\nb", { ok: "c\nb\na\n" }],
  ["lines.dedupe", "a\nb\na\nb\n", { ok: "a\nb\n" }],
  ["lines.reverse", "1\n2", { ok: "2\n1\n" }],
  ["hash.sha256", "abc", { err: "available in the app" }],
  ["jwt.decode", "x.y.z", { err: "available in the app" }],
  ["base64.encode", "héllo", { ok: "aMOpbGxv" }],
  ["base64.decode", " aMOpbGxv \n", { ok: "héllo" }],
  ["url.encode", "a b&c=ü*'()", { ok: "a%20b%26c%3D%C3%BC*'()" }],
  ["url.decode", "a+b%20c", { ok: "a+b c" }],
  [
    "json.minify",
    '{"b": 1, "a": {"2": [1, 2], "1": 12345678901234567890}}',
    { ok: '{"b":1,"a":{"2":[1,2],"1":12345678901234567890}}' },
  ],
];

test("preview conversions in the browser: results and messages", async ({ page }) => {
  await previewModule(page);
  for (const [op, text, expected] of CASES)
    assertEqual(await run(page, op, text), expected, `${op} of ${JSON.stringify(text)}`);
});

test("preview conversions in the browser: invalid input rejects with the browser's message", async ({ page }) => {
  await previewModule(page);
  for (const [op, text] of [
    ["base64.decode", "%%%"],
    ["base64.decode", "/w=="],
    ["url.decode", "%E0%A4%A"],
    ["json.minify", '{"a":}'],
  ]) {
    const r = await run(page, op, text);
    assertEqual(
      typeof r.err === "string" && r.err.length > 0 && !("ok" in r),
      true,
      `${op} of ${JSON.stringify(text)}: ${JSON.stringify(r)}`,
    );
  }
});

test("preview Format Document in the browser: JSON keeps key order and digits", async ({ page }) => {
  await previewModule(page);
  const r = await page.evaluate(() =>
    window.VorPreview.formatLocal("JSON", '{"b":1,"10":2,"a":[9007199254740993,1.50]}'),
  );
  assertEqual(
    r,
    { text: '{\n  "b": 1,\n  "10": 2,\n  "a": [\n    9007199254740993,\n    1.50\n  ]\n}\n', formatter: "json" },
    "formatted",
  );
  const bad = await page.evaluate(() => {
    try {
      window.VorPreview.formatLocal("JSON", "{");
      return null;
    } catch (e) {
      return e.message;
    }
  });
  assertEqual(bad, "invalid JSON", "invalid");
});
