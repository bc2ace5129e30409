// The desktop program under WebKit's WebDriver: a private X server (Xvfb), WebKitWebDriver on a
// free local port, and a session whose browser is the program's automation test build. A small
// W3C WebDriver client over fetch; nothing else is needed.
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** WebDriver's key codes for the Actions API and element typing. */
export const Key = {
  Backspace: "\uE003",
  Tab: "\uE004",
  Enter: "\uE007",
  Shift: "\uE008",
  Control: "\uE009",
  Alt: "\uE00A",
  Escape: "\uE00C",
  End: "\uE010",
  Home: "\uE011",
  Left: "\uE012",
  Up: "\uE013",
  Right: "\uE014",
  Down: "\uE015",
};

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/** Starts Xvfb on a display it picks itself; resolves to { display, stop }. */
export function startXvfb() {
  return new Promise((resolve, reject) => {
    const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x900x24", "-nolisten", "tcp"], {
      stdio: ["ignore", "ignore", "ignore", "pipe"],
    });
    let out = "";
    const timer = setTimeout(() => reject(new Error("Xvfb did not report a display")), 15000);
    xvfb.once("error", (e) => {
      clearTimeout(timer);
      reject(e);
    });
    xvfb.stdio[3].on("data", (d) => {
      out += d;
      if (out.includes("\n")) {
        clearTimeout(timer);
        resolve({ display: `:${out.trim()}`, stop: () => xvfb.kill("SIGTERM") });
      }
    });
  });
}

/** A fresh home folder for the program (settings, local storage, caches). */
export function freshHome() {
  const home = mkdtempSync(path.join(os.tmpdir(), "vorpane-e2e-"));
  for (const d of [".config", ".local/share", ".cache"]) mkdirSync(path.join(home, d), { recursive: true });
  return home;
}

/** The program's environment: the private display, `home` as its home and XDG folders, no session bus. */
export function programEnv(display, home) {
  const env = {
    ...process.env,
    DISPLAY: display,
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, ".config"),
    XDG_DATA_HOME: path.join(home, ".local/share"),
    XDG_CACHE_HOME: path.join(home, ".cache"),
    NO_AT_BRIDGE: "1",
    // A session bus that leads nowhere: nothing the test types reaches the user's keyring.
    DBUS_SESSION_BUS_ADDRESS: `unix:path=${path.join(home, "no-bus")}`,
  };
  delete env.WAYLAND_DISPLAY;
  return env;
}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  async #call(method, route, body) {
    const r = await fetch(`${this.base}/session/${this.id}${route}`, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const j = await r.json().catch(() => ({}));
    if (!r.ok) throw new Error(`${method} ${route}: ${j.value?.error ?? r.status} ${j.value?.message ?? ""}`);
    return j.value;
  }

  /** Runs a function body in the page; `arguments` holds `args`. */
  exec(script, ...args) {
    return this.#call("POST", "/execute/sync", { script, args });
  }
  /** Runs a function body whose last argument is the callback that ends it. */
  execAsync(script, ...args) {
    return this.#call("POST", "/execute/async", { script, args });
  }
  /** A call of the test build's hooks (window.__vorpaneAutomation). */
  hook(message) {
    return this.execAsync("const done = arguments[1]; window.__vorpaneAutomation.call(arguments[0]).then(done);", message);
  }
  async find(css) {
    const v = await this.#call("POST", "/element", { using: "css selector", value: css });
    return v[ELEMENT];
  }
  /** The first element matching `css` whose text contains `text`. */
  async findWithText(css, text) {
    const found = await this.exec(
      "return [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.includes(arguments[1])) ?? null;",
      css,
      text,
    );
    if (!found) throw new Error(`no ${css} with text ${JSON.stringify(text)}`);
    return found[ELEMENT];
  }
  click(element) {
    return this.#call("POST", `/element/${element}/click`, {});
  }
  /** Types into an element, key by key, as a keyboard would. */
  type(element, text) {
    return this.#call("POST", `/element/${element}/value`, { text });
  }
  clear(element) {
    return this.#call("POST", `/element/${element}/clear`, {});
  }
  /** Presses a chord (keys held in order, released in reverse), e.g. [Key.Control, "a"]. */
  press(...keys) {
    const down = keys.map((value) => ({ type: "keyDown", value }));
    const up = [...keys].reverse().map((value) => ({ type: "keyUp", value }));
    return this.#call("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions: [...down, ...up] }] });
  }
  /** A click of the left button at a point of the page (CSS pixels from its top left). */
  clickAt(x, y) {
    const actions = [
      { type: "pointerMove", duration: 0, origin: "viewport", x: Math.round(x), y: Math.round(y) },
      { type: "pointerDown", button: 0 },
      { type: "pointerUp", button: 0 },
    ];
    return this.#call("POST", "/actions", { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }] });
  }
  async screenshot(file) {
    const png = await this.#call("GET", "/screenshot");
    writeFileSync(file, Buffer.from(png, "base64"));
  }
  title() {
    return this.#call("GET", "/title");
  }
  /** Waits until `script` (a function body) returns a truthy value; returns that value. */
  async until(what, script, timeoutMs = 15000, ...args) {
    const end = Date.now() + timeoutMs;
    let last;
    for (;;) {
      try {
        last = await this.exec(script, ...args);
        if (last) return last;
      } catch (e) {
        last = e.message;
      }
      if (Date.now() > end) throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
      await sleep(100);
    }
  }
  /** Waits until five frames in a row come within 100 ms of each other (at most 60 s). */
  settle() {
    return this.execAsync(`
      const done = arguments[0];
      const start = performance.now();
      let last = start, calm = 0;
      const tick = (t) => {
        calm = t - last < 100 ? calm + 1 : 0;
        last = t;
        if (calm >= 5 || t - start > 60000) done(calm >= 5); else requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);`);
  }
  /** Whether the session's window is still there. */
  async alive() {
    try {
      await this.#call("GET", "/window");
      return true;
    } catch {
      return false;
    }
  }
}

/**
 * Starts WebKitWebDriver with `env` and opens a session whose browser is `binary`. Resolves to
 * { session, stop }; stop() ends the session and the driver with every process it started.
 */
export async function startSession(binary, env) {
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], {
    env,
    stdio: ["ignore", "ignore", "pipe"],
    detached: true, // its own process group: the program and WebKit's helpers end with it
  });
  let driverErr = "";
  driver.stderr.on("data", (d) => (driverErr = (driverErr + d).slice(-4000)));
  const stopDriver = () => {
    try {
      process.kill(-driver.pid, "SIGKILL");
    } catch {}
  };
  try {
    for (let i = 0; ; i++) {
      try {
        const r = await fetch(`${base}/status`);
        if (r.ok) break;
      } catch {}
      if (i > 100) throw new Error(`WebKitWebDriver did not start: ${driverErr}`);
      await sleep(100);
    }
    const r = await fetch(`${base}/session`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({
        capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args: [] } } },
      }),
    });
    const j = await r.json();
    if (!r.ok) throw new Error(`new session: ${JSON.stringify(j.value)} ${driverErr}`);
    const session = new Session(base, j.value.sessionId);
    // Scripts may wait long (a large text in the window takes seconds to lay out).
    await fetch(`${base}/session/${session.id}/timeouts`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ script: 600000 }),
    });
    const stop = async () => {
      await fetch(`${base}/session/${session.id}`, { method: "DELETE" }).catch(() => {});
      stopDriver();
    };
    // driverPid: the driver's process, whose descendants are the program and WebKit's helpers.
    return { session, stop, driverLog: () => driverErr, driverPid: driver.pid };
  } catch (e) {
    stopDriver();
    throw e;
  }
}

/** Removes a folder made by freshHome (or anything else) without complaint. */
export function removeAll(dir) {
  rmSync(dir, { recursive: true, force: true });
}
