// The assistant: explain popover, fix and edit panel, settings and the API key per server.
import { assertEqual, eventually, reject, settled, test } from "./harness.mjs";
import { editorText, runMenu, storageValue, toast } from "./app.mjs";
import { select, setText } from "./editor-page.mjs";

const popover = (page) => page.locator(".explain-popover");
const editPanel = (page) => page.locator(".assist-edit");
const settingsPanel = (page) => page.locator(".modal.assist-settings");
const DEFAULT_CONFIG = { base_url: "http://localhost:11434/v1", model: "qwen2.5:14b", api_key: "", temperature: 0.2 };

/** The n-th assist call (0-based) once it has arrived, with its channel. */
async function assistCall(shell, n = 0) {
  const calls = await shell.waitForCalls("assist", n + 1);
  const call = calls[n];
  return {
    ...call,
    channel: call.args.onEvent.__channel__,
    send: (event) => shell.emit(call.args.onEvent.__channel__, event),
  };
}

const explainText = (page) => popover(page).locator(".explain-body").innerText();
const heldAssist = (s) => s.hold("assist").answer("assist_cancel", null);

test(
  "explain: a selection streams into the popover; done ends it",
  async ({ page, shell }) => {
    await setText(page, "let a = 1;\nlet b = 2;");
    await select(page, 0, 10);
    await runMenu(page, "Assist", "Explain Selection");
    await popover(page).waitFor();
    await eventually(() => popover(page).getAttribute("aria-label"), "Explain selection", "title");
    await eventually(() => explainText(page), "Thinking…", "before the first piece");
    const call = await assistCall(shell);
    assertEqual(
      { ...call.args, onEvent: typeof call.args.onEvent.__channel__ },
      {
        id: 1,
        kind: "explain",
        language: "TypeScript React",
        code: "let a = 1;",
        context: "",
        instruction: "",
        config: DEFAULT_CONFIG,
        onEvent: "number",
      },
      "request",
    );
    await eventually(() => popover(page).locator(".model-chip").textContent(), "qwen2.5:14b", "model");
    await eventually(
      () => popover(page).locator(".model-chip").getAttribute("title"),
      "Backend model",
      "model tooltip",
    );
    await call.send({ type: "delta", text: "It **declares**" });
    await call.send({ type: "delta", text: " `a`." });
    await eventually(() => explainText(page), "It declares a.▍", "streamed with caret");
    await eventually(() => popover(page).locator("strong").textContent(), "declares", "bold");
    await eventually(() => popover(page).locator("button[title='Stop streaming']").count(), 1, "Stop while streaming");
    await call.send({ type: "done", text: "It **declares** `a`.\n- one" });
    await eventually(
      () => popover(page).locator(".md > *").allTextContents(),
      ["It declares a.", "one"],
      "whole answer, no caret",
    );
    await eventually(() => popover(page).locator("button[title='Stop streaming']").count(), 0, "no Stop when done");
    await eventually(() => popover(page).locator(".status-dot.done").count(), 1, "done dot");
    await shell.heldCalls("assist")[0].release(null);
    await popover(page).locator("button[title='Copy']").click();
    await eventually(() => toast(page), "Copied", "copied");
    await popover(page).locator("button[title='Close (Esc)']").click();
    await eventually(() => popover(page).count(), 0, "closed");
    await settled(page);
    assertEqual(shell.callsOf("assist_cancel").length, 0, "nothing running to cancel");
  },
  { shell: "fake", setup: heldAssist },
);

test(
  "explain: markup in the model's answer creates no element",
  async ({ page, shell }) => {
    await runMenu(page, "Assist", "Explain Selection");
    const call = await assistCall(shell);
    const evil =
      '<img src=x onerror="window.__pwned=1"><b>x</b> & <script>window.__pwned=2</script>\n# <i>head</i>\n- <a href="x">l</a>';
    await call.send({ type: "done", text: evil });
    await eventually(
      () => popover(page).locator(".md > *").allTextContents(),
      [
        '<img src=x onerror="window.__pwned=1"><b>x</b> & <script>window.__pwned=2</script>',
        "<i>head</i>",
        '<a href="x">l</a>',
      ],
      "shown as text",
    );
    await eventually(() => popover(page).locator("img, b, i, a, script").count(), 0, "no element from the answer");
    await eventually(() => page.evaluate(() => window.__pwned ?? null), null, "nothing ran");
  },
  { shell: "fake", setup: heldAssist },
);

test(
  "explain: Stop cancels and keeps the text; later events are ignored; Escape closes",
  async ({ page, shell }) => {
    await runMenu(page, "Assist", "Explain Selection");
    await eventually(() => popover(page).getAttribute("aria-label"), "Explain document", "whole document");
    const call = await assistCall(shell);
    assertEqual(call.args.code.startsWith("import { useMemo }"), true, "the document's text");
    await call.send({ type: "delta", text: "Partial" });
    await eventually(() => explainText(page), "Partial▍", "streamed");
    await popover(page).locator("button[title='Stop streaming']").click();
    await eventually(() => shell.callsOf("assist_cancel").map((c) => c.args), [{ id: 1 }], "cancelled by id");
    await call.send({ type: "delta", text: " more" });
    await settled(page);
    await eventually(() => explainText(page), "Partial", "kept, no caret, nothing appended");
    await page.keyboard.press("Escape");
    await eventually(() => popover(page).count(), 0, "Escape closes");
  },
  { shell: "fake", setup: heldAssist },
);

test(
  "explain: an error shows the message and Retry asks again",
  async ({ page, shell }) => {
    await runMenu(page, "Assist", "Explain Selection");
    await (await assistCall(shell)).send({ type: "error", message: "model backend returned HTTP 401: bad key" });
    await eventually(
      () => popover(page).locator(".assist-error").textContent(),
      "model backend returned HTTP 401: bad key",
      "error",
    );
    await popover(page).locator("button[title='Retry']").click();
    const again = await assistCall(shell, 1);
    assertEqual(again.args.id, 2, "a new id");
    await again.send({ type: "delta", text: "ok" });
    await eventually(() => explainText(page), "ok▍", "streams again");
    // The rejected call of a request also ends it with its text.
    await shell.heldCalls("assist")[1].fail("invalid args `config` for command `assist`: missing field `model`");
    await eventually(
      () => popover(page).locator(".assist-error").textContent(),
      "invalid args `config` for command `assist`: missing field `model`",
      "rejection",
    );
  },
  { shell: "fake", setup: heldAssist },
);

test(
  "explain and edit with nothing to send, and in preview",
  async ({ page }) => {
    await setText(page, "  \n\t ");
    await runMenu(page, "Assist", "Explain Selection");
    await eventually(() => toast(page), "Nothing to explain", "explain");
    await runMenu(page, "Assist", "Fix with AI");
    await eventually(() => toast(page), "Nothing to edit", "fix");
    await eventually(async () => (await popover(page).count()) + (await editPanel(page).count()), 0, "no panel");
  },
  { shell: "fake" },
);

test("assistant in preview needs the desktop app", async ({ page }) => {
  for (const entry of ["Explain Selection", "Fix with AI", "Edit with AI…"]) {
    await runMenu(page, "Assist", entry);
    await eventually(() => toast(page), "AI Assist needs the desktop app", entry);
  }
});

// ---- fix and edit --------------------------------------------------------------------------

const diffRows = (page) =>
  editPanel(page)
    .locator(".diff-row")
    .evaluateAll((rows) =>
      rows.map((r) => r.querySelector(".diff-mark").textContent + r.querySelector(".diff-text").textContent),
    );

test(
  "edit: instruction, streaming, diff and Apply into the saved range",
  async ({ page, shell }) => {
    await setText(page, "head\nconst x = 1;\ntail");
    await select(page, 5, 17);
    await runMenu(page, "Assist", "Edit with AI…");
    await editPanel(page).waitFor();
    await eventually(
      () => editPanel(page).locator(".assist-title").textContent(),
      "Edit · selection · 12 chars",
      "title",
    );
    const box = editPanel(page).locator("textarea");
    await eventually(() => box.evaluate((el) => el === document.activeElement), true, "focused");
    await eventually(
      () => box.getAttribute("placeholder"),
      "Describe the change — e.g. “add JSDoc and handle the empty case”",
      "placeholder",
    );
    const generate = editPanel(page).locator("button", { hasText: "Generate" });
    await eventually(() => generate.isDisabled(), true, "disabled while blank");
    await page.keyboard.press("Enter");
    await settled(page);
    assertEqual(shell.callsOf("assist").length, 0, "a blank instruction is not sent");
    await page.keyboard.type("use two");
    await page.keyboard.press("Shift+Enter");
    await page.keyboard.type("please");
    await eventually(() => box.inputValue(), "use two\nplease", "Shift+Enter adds a line");
    await page.keyboard.press("Control+Enter");
    const call = await assistCall(shell);
    assertEqual(
      [call.args.kind, call.args.code, call.args.context, call.args.instruction],
      ["edit", "const x = 1;", "", "use two\nplease"],
      "request",
    );
    await call.send({ type: "delta", text: "```ts\nconst x" });
    await eventually(
      () => editPanel(page).locator(".assist-stream").textContent(),
      "const x▍",
      "stream without the fence line",
    );
    await call.send({ type: "done", text: "```ts\nconst x = 2;\n```" });
    await eventually(diffRows.bind(null, page), ["−const x = 1;", "+const x = 2;"], "diff");
    await eventually(() => editPanel(page).locator(".diff-count").allTextContents(), ["+1", "−1"], "counts");
    // The text after the range changed meanwhile: the saved range still holds the original.
    await select(page, 22, 22);
    await page.keyboard.type("!");
    await editPanel(page).locator("button", { hasText: "Apply" }).click();
    await eventually(() => editorText(page), "head\nconst x = 2;\ntail!", "applied into the range");
    await eventually(() => toast(page), "Applied", "toast");
    await eventually(() => editPanel(page).count(), 0, "closed");
  },
  { shell: "fake", setup: heldAssist },
);

test(
  "edit: nothing is overwritten when the asked text changed",
  async ({ page, shell }) => {
    await setText(page, "aaa\nbbb");
    await select(page, 4, 7);
    await runMenu(page, "Assist", "Edit with AI…");
    await page.keyboard.type("shout");
    await page.keyboard.press("Enter");
    await (await assistCall(shell)).send({ type: "done", text: "BBB" });
    await eventually(diffRows.bind(null, page), ["−bbb", "+BBB"], "diff");
    await select(page, 0, 0);
    await page.keyboard.type("x");
    await editPanel(page).locator("button", { hasText: "Apply" }).click();
    await eventually(() => editorText(page), "xaaa\nbbb", "unchanged");
    await eventually(() => toast(page), "Not applied — the text changed since the request", "told");
    await eventually(() => editPanel(page).count(), 1, "the proposal stays");
  },
  { shell: "fake", setup: heldAssist },
);

test(
  "fix: starts at once; Stop keeps what streamed; Retry regenerates; events of an old request are ignored",
  async ({ page, shell }) => {
    await setText(page, "x = 1\ny = 2");
    await runMenu(page, "Assist", "Fix with AI");
    await editPanel(page).waitFor();
    await eventually(() => editPanel(page).locator(".assist-title").textContent(), "Fix · document", "title");
    const first = await assistCall(shell);
    assertEqual(
      [first.args.kind, first.args.code, first.args.context, first.args.instruction],
      ["fix", "x = 1\ny = 2", "", ""],
      "no marks: empty context",
    );
    await first.send({ type: "delta", text: "```\nx = 1\ny = 3\n" });
    await editPanel(page).locator("button[title='Stop streaming']").click();
    await eventually(() => shell.callsOf("assist_cancel").map((c) => c.args.id), [1], "cancelled");
    await eventually(
      diffRows.bind(null, page),
      [" x = 1", "−y = 2", "+y = 3"],
      "what streamed, as a diff, without the fence",
    );
    await editPanel(page).locator("button[title='Regenerate']").click();
    const second = await assistCall(shell, 1);
    assertEqual([second.args.id, second.args.kind, second.args.instruction], [2, "fix", ""], "again");
    await first.send({ type: "done", text: "STALE" });
    await second.send({ type: "delta", text: "fresh" });
    await eventually(
      () => editPanel(page).locator(".assist-stream").textContent(),
      "fresh▍",
      "only the new request's events",
    );
    await second.send({ type: "error", message: "cannot reach the model backend: refused" });
    await eventually(
      () => editPanel(page).locator(".assist-error").textContent(),
      "cannot reach the model backend: refused",
      "error",
    );
    await eventually(() => editPanel(page).locator("button[title='Regenerate']").count(), 1, "Retry after an error");
    await editPanel(page).locator("button[title='Close (Esc)']").click();
    await eventually(() => editPanel(page).count(), 0, "closed");
  },
  { shell: "fake", setup: heldAssist },
);

test(
  "edit: a large proposal shows the large-change text and Apply still replaces",
  async ({ page, shell }) => {
    await setText(page, "one line");
    await runMenu(page, "Assist", "Edit with AI…");
    await page.keyboard.type("grow");
    await page.keyboard.press("Enter");
    const big = Array.from({ length: 1600 }, (_, i) => `line ${i}`).join("\n");
    await (await assistCall(shell)).send({ type: "done", text: "```\n" + big + "\n```" });
    await eventually(
      () => editPanel(page).locator(".diff-large").textContent(),
      "Large change (1 lines → 1600 lines). Apply to replace, then use Undo (Ctrl+Z) if needed.",
      "text",
    );
    await eventually(() => editPanel(page).locator(".diff-row, .diff-count").count(), 0, "no rows, no counts");
    await editPanel(page).locator("button", { hasText: "Apply" }).click();
    await eventually(() => editorText(page), big, "replaced");
  },
  { shell: "fake", setup: heldAssist },
);

test(
  "panels cancel only their own request: closing the popover leaves the edit streaming",
  async ({ page, shell }) => {
    await setText(page, "abc");
    await runMenu(page, "Assist", "Fix with AI");
    const edit = await assistCall(shell);
    await runMenu(page, "Assist", "Explain Selection");
    const explain = await assistCall(shell, 1);
    await popover(page).locator("button[title='Close (Esc)']").click();
    await eventually(
      () => shell.callsOf("assist_cancel").map((c) => c.args.id),
      [explain.args.id],
      "only the explain request",
    );
    await edit.send({ type: "delta", text: "still here" });
    await eventually(() => editPanel(page).locator(".assist-stream").textContent(), "still here▍", "edit streams on");
    await explain.send({ type: "delta", text: "late" });
    await settled(page);
    await eventually(() => popover(page).count(), 0, "a closed popover stays closed");
    await page.keyboard.press("Escape");
    await eventually(() => editPanel(page).count(), 0, "Escape closes the edit panel");
    await eventually(
      () => shell.callsOf("assist_cancel").map((c) => c.args.id),
      [explain.args.id, edit.args.id],
      "and cancels its request",
    );
    await edit.send({ type: "done", text: "x" });
    await settled(page);
    await eventually(() => editPanel(page).count(), 0, "events for a closed panel change nothing");
  },
  { shell: "fake", setup: heldAssist },
);

test(
  "the selection bubble starts the assistant and hides while its panels are open",
  async ({ page, shell }) => {
    await setText(page, "value = compute()");
    await page.locator("textarea.ed-ta").selectText();
    await page.locator(".sel-bubble button", { hasText: "Edit" }).click();
    await editPanel(page).waitFor();
    await eventually(
      () => editPanel(page).locator(".assist-title").textContent(),
      "Edit · selection · 17 chars",
      "from the bubble",
    );
    await select(page, 0, 5);
    await settled(page);
    assertEqual(await page.locator(".sel-bubble").count(), 0, "suppressed");
    await editPanel(page).locator("button", { hasText: "✕" }).click();
    await select(page, 0, 6);
    await page.locator(".sel-bubble").waitFor();
    await settled(page);
    assertEqual(shell.callsOf("assist").length, 0, "the prompt sent nothing");
  },
  { shell: "fake", setup: heldAssist },
);

// ---- settings and keys ---------------------------------------------------------------------

const field = (page, label) =>
  settingsPanel(page)
    .locator(".field-row", { has: page.locator(`span:text-is(${JSON.stringify(label)})`) })
    .locator("input");

async function explainConfig(page, shell, n) {
  await runMenu(page, "Assist", "Explain Selection");
  const call = await assistCall(shell, n);
  await call.send({ type: "done", text: "ok" });
  await page.keyboard.press("Escape");
  return call.args.config;
}

test(
  "settings: presets, the key of each server, and what is stored where",
  async ({ page, shell }) => {
    shell.secrets.set("https://api.openai.com", "sk-openai");
    await runMenu(page, "Assist", "AI Assist Settings…");
    await settingsPanel(page).waitFor();
    assertEqual(
      await settingsPanel(page).locator(".modal-note").textContent(),
      "Local-first: defaults to a model on your machine via Ollama. Any OpenAI-compatible backend works. Your key is stored in the system keyring and sent only to the server it was saved for.",
      "note",
    );
    await eventually(
      async () => [
        await field(page, "Base URL").inputValue(),
        await field(page, "Model").inputValue(),
        await field(page, "API key").inputValue(),
      ],
      ["http://localhost:11434/v1", "qwen2.5:14b", ""],
      "defaults",
    );
    await eventually(() => field(page, "API key").getAttribute("type"), "password", "password field");
    await settingsPanel(page).locator("button", { hasText: "OpenAI" }).click();
    await eventually(() => field(page, "Base URL").inputValue(), "https://api.openai.com/v1", "preset URL");
    await eventually(() => field(page, "API key").inputValue(), "sk-openai", "that server's key");
    await settingsPanel(page).locator("button", { hasText: "DeepSeek" }).click();
    await eventually(() => field(page, "API key").inputValue(), "", "another server: no key");
    await field(page, "API key").fill("sk-deep");
    await field(page, "Temperature").fill("");
    await settingsPanel(page).locator("button", { hasText: "Save" }).click();
    await eventually(() => settingsPanel(page).count(), 0, "closed");
    await eventually(() => shell.secrets.get("https://api.deepseek.com") ?? null, "sk-deep", "in the keyring");
    await eventually(
      async () => JSON.parse(await storageValue(page, "vorpane-assist")),
      { base_url: "https://api.deepseek.com", model: "deepseek-coder", temperature: 0 },
      "stored without a key",
    );
    assertEqual(
      await explainConfig(page, shell, 0),
      { base_url: "https://api.deepseek.com", model: "deepseek-coder", api_key: "sk-deep", temperature: 0 },
      "request",
    );
    // Back to OpenAI: its own key, never DeepSeek's.
    await runMenu(page, "Assist", "AI Assist Settings…");
    await settingsPanel(page).locator("button", { hasText: "OpenAI" }).click();
    await settingsPanel(page).locator("button", { hasText: "Save" }).click();
    await eventually(() => settingsPanel(page).count(), 0, "closed after Save");
    assertEqual((await explainConfig(page, shell, 1)).api_key, "sk-openai", "OpenAI's key");
    await runMenu(page, "Assist", "AI Assist Settings…");
    await field(page, "Base URL").fill("http://127.0.0.1:9999/v1");
    await settingsPanel(page).locator("button", { hasText: "Save" }).click();
    await eventually(() => settingsPanel(page).count(), 0, "closed after Save");
    assertEqual((await explainConfig(page, shell, 2)).api_key, "", "an unknown server gets no key");
    assertEqual(
      shell.secretCalls.some((c) => c.startsWith("set https://api.openai.com")),
      false,
      "an unchanged key is not written again",
    );
    await eventually(
      async () => !!!(await page.evaluate(() => JSON.stringify(localStorage))).includes("sk-"),
      true,
      "no key in local storage",
    );
  },
  { shell: "fake", setup: heldAssist },
);

test(
  "settings: Cancel, the close mark and a click outside keep the settings",
  async ({ page, shell }) => {
    for (const close of [
      (p) => settingsPanel(p).locator("button", { hasText: "Cancel" }).click(),
      (p) => settingsPanel(p).locator(".panel-close").click(),
      (p) => p.locator(".modal-overlay").click({ position: { x: 5, y: 5 } }),
    ]) {
      await runMenu(page, "Assist", "AI Assist Settings…");
      await field(page, "Model").fill("other");
      await field(page, "API key").fill("sk-x");
      await close(page);
      await eventually(() => settingsPanel(page).count(), 0, "closed");
    }
    await eventually(() => storageValue(page, "vorpane-assist"), null, "nothing stored");
    await eventually(() => shell.secretCalls.filter((c) => !c.startsWith("get")), [], "no key written");
    assertEqual((await explainConfig(page, shell, 0)).model, "qwen2.5:14b", "unchanged");
  },
  { shell: "fake", setup: heldAssist },
);

test(
  "settings without a Secret Service: the key is used for the session, never stored, and the user is told",
  async ({ page, shell }) => {
    shell.secretsDown = "The name org.freedesktop.secrets was not provided by any .service files";
    await runMenu(page, "Assist", "AI Assist Settings…");
    await field(page, "API key").fill("sk-local");
    await settingsPanel(page).locator("button", { hasText: "Save" }).click();
    await eventually(() => toast(page), "API key not stored — no system keyring; kept until Vorpane closes", "told");
    await eventually(
      async () => !!!(await page.evaluate(() => JSON.stringify(localStorage))).includes("sk-local"),
      true,
      "not in local storage",
    );
    assertEqual((await explainConfig(page, shell, 0)).api_key, "sk-local", "used from memory");
    await runMenu(page, "Assist", "AI Assist Settings…");
    await eventually(() => field(page, "API key").inputValue(), "sk-local", "shown again");
  },
  { shell: "fake", setup: heldAssist },
);

test.each([
  { name: "moves into the keyring", down: false, inRing: null, used: "sk-old", stays: false },
  { name: "gives way to the keyring's key", down: false, inRing: "sk-ring", used: "sk-ring", stays: false },
  { name: "stays where it is without a keyring", down: true, inRing: null, used: "sk-old", stays: true },
])(
  "a key in the stored settings {name}",
  async ({ page, shell }, row) => {
    await eventually(() => shell.secretCalls.length > 0, true, "the keyring asked at start");
    const stored = () => storageValue(page, "vorpane-assist").then((t) => JSON.parse(t));
    if (!row.stays) await eventually(async () => "api_key" in (await stored()), false, "removed from local storage");
    else await settled(page); // the keyring's failure has reached the page
    const kept = { base_url: "https://api.openai.com/v1", model: "gpt-4o", api_key: "sk-old", extra: 1 };
    if (!row.stays) delete kept.api_key;
    await eventually(() => stored(), kept, "stored object, other members kept");
    if (!row.down) assertEqual(shell.secrets.get("https://api.openai.com"), row.used, "the keyring's key");
    assertEqual((await explainConfig(page, shell, 0)).api_key, row.used, "the key used");
  },
  (row) => ({
    shell: "fake",
    storage: {
      "vorpane-assist": JSON.stringify({
        base_url: "https://api.openai.com/v1",
        model: "gpt-4o",
        api_key: "sk-old",
        extra: 1,
      }),
    },
    setup: (s) => {
      heldAssist(s);
      if (row.inRing) s.secrets.set("https://api.openai.com", row.inRing);
      if (row.down) s.secretsDown = "no D-Bus session";
    },
  }),
);

test(
  "a request waits for its key while the keyring asks to be unlocked",
  async ({ page, shell }) => {
    shell.secrets.set("http://localhost:11434", "sk-unlocked");
    const unlock = shell.holdSecrets();
    await runMenu(page, "Assist", "Explain Selection");
    await popover(page).waitFor();
    await eventually(() => shell.secretCalls.length > 0, true, "the key asked for");
    await settled(page);
    assertEqual(shell.callsOf("assist").length, 0, "not sent yet");
    unlock();
    assertEqual((await assistCall(shell)).args.config.api_key, "sk-unlocked", "sent with the key");
  },
  { shell: "fake", setup: heldAssist },
);
