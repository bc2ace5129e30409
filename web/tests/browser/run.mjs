// Browser test runner: serves dist/ with `vite preview` on 127.0.0.1 (with the content security
// policy as a header), drives Debian's chromium through playwright-core (each launch gets a
// fresh temporary profile) and runs every
// *.test.mjs in this folder. A test fails on any page error, console error or policy violation.
// Usage: node tests/browser/run.mjs [name filter]. Last line: "browser: N passed, M failed".
import { existsSync, readdirSync } from "node:fs";
import { createServer } from "node:net";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { chromium } from "playwright-core";
import { preview } from "vite";
import { registry, settled, ShellController } from "./harness.mjs";
import { backendAvailable, ipcProgram } from "./backend.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const webRoot = path.resolve(here, "../..");
const chromiumPath = process.env.CHROMIUM || "/usr/bin/chromium";
const filter = process.argv[2] ?? "";

let passed = 0;
let failed = 0;
const summary = () => console.log(`browser: ${passed} passed, ${failed} failed`);

function freePort() {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.on("error", reject);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

async function main() {
  if (!existsSync(path.join(webRoot, "dist/index.html"))) {
    console.error("browser tests: dist/ is missing; run `npm run build` first");
    failed = 1;
    return;
  }
  if (!existsSync(chromiumPath)) {
    console.error(`browser tests: ${chromiumPath} is missing; run scripts/setup.sh (Debian package chromium)`);
    failed = 1;
    return;
  }
  for (const f of readdirSync(here)
    .filter((n) => n.endsWith(".test.mjs"))
    .sort()) {
    await import(pathToFileURL(path.join(here, f)).href);
  }

  const port = await freePort();
  const server = await preview({
    root: webRoot,
    configFile: path.join(webRoot, "vite.config.ts"),
    logLevel: "warn",
    preview: { host: "127.0.0.1", port, strictPort: true, open: false },
  });
  const baseURL = `http://127.0.0.1:${port}/`;
  const browser = await chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    chromiumSandbox: false,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  try {
    for (const t of registry) {
      if (filter && !t.name.includes(filter)) continue;
      if (t.options.shell === "real" && !backendAvailable()) {
        console.log(`- ${t.name} (skipped: ${ipcProgram} is not built)`);
        continue;
      }
      const error = await runOne(browser, baseURL, t);
      if (error) {
        failed += 1;
        console.log(`✗ ${t.name}\n    ${String(error).split("\n").join("\n    ")}`);
      } else {
        passed += 1;
        console.log(`✓ ${t.name}`);
      }
    }
  } finally {
    await browser.close();
    await server.close();
  }
}

/** Loads the page and waits until the frame is mounted and its effects have run. */
export async function gotoApp(page, url = "/") {
  await page.goto(url);
  await page.locator(".app").waitFor();
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
}

async function runOne(browser, baseURL, t) {
  const context = await browser.newContext({ baseURL, viewport: { width: 1200, height: 800 } });
  const page = await context.newPage();
  const problems = [];
  const expected = [];
  page.on("pageerror", (e) => problems.push(`page error: ${e.message}`));
  page.on("console", (m) => {
    // The preview server has no favicon; the desktop shell answers every path.
    if (m.type() === "error" && !/\/favicon\.ico$/.test(m.location().url ?? ""))
      problems.push(`console error: ${m.text()}`);
  });
  await page.addInitScript(() => {
    document.addEventListener("securitypolicyviolation", (e) => {
      console.error(`content security policy violation: ${e.violatedDirective} ${e.blockedURI}`);
    });
  });
  await t.options.setupPage?.(page);
  if (t.options.storage) {
    await page.addInitScript((entries) => {
      if (sessionStorage.getItem("__seeded")) return;
      sessionStorage.setItem("__seeded", "1");
      for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
    }, t.options.storage);
  }
  let shell = null;
  if (t.options.shell) {
    shell = new ShellController(page);
    await shell.attach(t.options.shell);
    t.options.setup?.(shell);
  }
  if (t.options.clock) await page.clock.install({ time: new Date("2026-01-01T00:00:00Z") });
  const ctx = {
    page,
    gotoApp: (url) => gotoApp(page, url),
    shell,
    baseURL,
    /** Marks page problems matching re as expected (each must then occur). */
    expectProblem: (re) => expected.push(re),
  };
  let error = null;
  const timeout = t.options.timeoutMs ?? 20000;
  let timer;
  try {
    if (t.options.goto !== false) await gotoApp(page);
    await Promise.race([
      t.fn(ctx),
      new Promise((_, rej) => (timer = setTimeout(() => rej(new Error(`timed out after ${timeout} ms`)), timeout))),
    ]);
    // Problems the page reports about the test's last steps are the test's.
    await settled(page).catch(() => {});
  } catch (e) {
    error = e?.stack ?? String(e);
  } finally {
    clearTimeout(timer);
  }
  const unexpected = problems.filter((p) => !expected.some((re) => re.test(p)));
  const missing = expected.filter((re) => !problems.some((p) => re.test(p)));
  if (!error && unexpected.length) error = unexpected.join("\n");
  if (!error && missing.length) error = `expected problems did not occur: ${missing.join(", ")}`;
  if (shell) await shell.close();
  await context.close();
  return error;
}

main()
  .catch((e) => {
    console.error(e?.stack ?? String(e));
    failed += 1;
  })
  .finally(() => {
    summary();
    process.exit(failed ? 1 : 0);
  });
