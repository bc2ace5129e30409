// Checks of the harness itself: the policy header is served and enforced, the fake shell is
// seen by the page, and the real back end answers through vorpane-ipc.
import { assert, assertEqual, eventually, test } from "./harness.mjs";

test("harness: the page is served with the content security policy", async ({ page, baseURL }) => {
  const res = await page.request.get(baseURL);
  assertEqual(
    res.headers()["content-security-policy"],
    "default-src 'self'; style-src 'self' 'unsafe-inline'",
    "policy",
  );
  const html = await res.text();
  assert(!/<script(?![^>]*\bsrc=)[^>]*>/i.test(html), "the page has an inline script");
  assertEqual(
    (html.match(/<script type="module" crossorigin src="\/assets\/index-[\w-]{8}\.js"><\/script>/g) ?? []).length,
    1,
    "main script tags",
  );
});

test("harness: an inline script is refused and reported", async ({ page, expectProblem }) => {
  expectProblem(/content security policy violation: script-src/);
  expectProblem(/violates the following Content Security Policy directive/);
  await page.evaluate(() => {
    const s = document.createElement("script");
    s.textContent = "window.__ran = 1";
    document.body.append(s);
  });
  await eventually(() => page.evaluate(() => window.__ran ?? 0), 0, "inline script ran");
});

test(
  "harness: the fake shell is present before the page's scripts",
  async ({ page, shell }) => {
    await eventually(() => page.evaluate(() => typeof window.__VORPANE__?.invoke), "function", "shell invoke");
    shell.answer("echo", (args) => args);
    await eventually(
      () => page.evaluate(() => window.__VORPANE__.invoke("echo", { a: [1, "x"] })),
      { a: [1, "x"] },
      "echo",
    );
    const err = await page.evaluate(() => window.__VORPANE__.invoke("nope", {}).catch((e) => e));
    assertEqual(err, "no answer scripted for nope", "rejection");
  },
  { shell: "fake" },
);

test(
  "harness: the real back end answers through vorpane-ipc",
  async ({ page, shell }) => {
    const info = await page.evaluate(() => window.__VORPANE__.invoke("core_info", {}));
    assert(info && info.plan && info.plan.rows.length > 0, `core_info: ${JSON.stringify(info)}`);
    const err = await page.evaluate(() => window.__VORPANE__.invoke("no_such_command", {}).catch((e) => e));
    assertEqual(err, "Command no_such_command not found", "unknown command");
    await eventually(() => shell.callsOf("core_info").length >= 1, true, "recorded");
  },
  { shell: "real" },
);

test(
  "harness: held answers settle in the order the test releases them; channels deliver",
  async ({ page, shell }) => {
    shell.hold("slow");
    await page.evaluate(() => {
      window.__order = [];
      for (const n of [1, 2])
        window.__VORPANE__.invoke("slow", { n }).then(
          (v) => window.__order.push(v),
          (e) => window.__order.push(`err:${e}`),
        );
    });
    await shell.waitForCalls("slow", 2);
    const [first, second] = shell.heldCalls("slow");
    await second.release("second");
    await first.fail("first failed");
    await eventually(() => page.evaluate(() => window.__order), ["second", "err:first failed"], "settle order");
    const got = await page.evaluate(() => {
      window.__events = [];
      return window.__VORPANE__.channels.register((e) => window.__events.push(e));
    });
    await shell.emit(got, { type: "delta", text: "a" });
    await eventually(() => page.evaluate(() => window.__events), [{ type: "delta", text: "a" }], "channel events");
  },
  { shell: "fake" },
);
