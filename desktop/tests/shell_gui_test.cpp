// The desktop window under a virtual display (Xvfb): a test build of the shell runs a scenario
// inside the real page and reports back. Also: without a display the program ends with 101.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vor/json.hpp"
#include "window_support.hpp"

namespace {

namespace fs = std::filesystem;
using Json = vor::json::Json;
using namespace vor::test;

// With every display variable removed, a plain start and a start with --help and a file must both
// end with status 101. Stderr must begin with "error while running Vorpane: " and contain the
// Display error, so --help does not get past the display check.
TEST(DesktopStart, WithoutADisplayEndsWith101) {
    auto env =
        environment_without({"DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND", "BROADWAY_DISPLAY"});
    for (const auto& argv : std::vector<std::vector<std::string>>{
             {VORPANE_DESKTOP}, {VORPANE_DESKTOP, "--help", "file.txt"}}) {
        // Each start is given 30 seconds.
        Outcome o = run_program(argv, env, std::chrono::seconds(30));
        EXPECT_EQ(o.status, 101) << o.err;
        EXPECT_EQ(o.err.rfind("error while running Vorpane: ", 0), 0u) << o.err;
        EXPECT_NE(o.err.find("Display(\""), std::string::npos) << o.err;
    }
}

// The scenario run inside the page. __MODE__ is "first" or "second".
const char* const scenario = R"JS(
(() => {
  const post = (m) => window.webkit.messageHandlers.vorpane_test.postMessage(JSON.stringify(m));
  const result = (name, ok, detail) => post({ type: 'result', name, ok: !!ok, detail: detail === undefined ? null : detail });
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const until = async (f, ms = 10000) => { for (let t = 0; t < ms && !f(); t += 50) await sleep(50); return f(); };
  const settle = (p) => p.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
  result('started', true);
  let violation = null;
  document.addEventListener('securitypolicyviolation', (e) => { violation = e.violatedDirective; });
  const scenario = async () => {
    const shell = window.__VORPANE__;
    result('bridge', shell && typeof shell.invoke === 'function');
    if (!shell) return;
    const root = document.getElementById('root');
    await until(() => root && root.childElementCount > 0);
    const scripts = [...document.querySelectorAll('script[src]')].map((s) => s.src);
    result('page', root && root.childElementCount > 0 && scripts.length > 0 &&
      scripts.every((s) => s.startsWith('vorpane://localhost/')), { href: location.href, scripts });

    if ('__MODE__' === 'second') {
      result('storage', localStorage.getItem('vorpane-probe') === '__TOKEN__', localStorage.getItem('vorpane-probe'));
      // Leaving the app's origin is refused, and so is a new window.
      const opened = window.open('vorpane://localhost/index.html');
      location.href = 'http://127.0.0.1:9/elsewhere.html';
      // The navigation is asked for at the next turn; the shell decides on it before it answers
      // a call made after that (one connection, in order).
      await sleep(0);
      await settle(shell.invoke('core_info', {}));
      result('stays', location.href.startsWith('vorpane://localhost/') && !opened, location.href);
      await shell.window.destroy();
      return;
    }

    const inline = document.createElement('script');
    inline.textContent = 'window.__inlineRan = true;';
    document.head.appendChild(inline);
    await until(() => violation !== null);
    result('csp', window.__inlineRan !== true && violation !== null, violation);

    const read = await settle(shell.invoke('read_file', { path: '__PATH__' }));
    result('read_file', read.ok && read.value.text === 'probe text\nsecond line\n' && read.value.path === '__PATH__',
      read.ok ? read.value.text : read.error);

    // An answer of megabytes arrives whole, quotes, backslashes and line separators included.
    const bigLine = (i) => `let s${i} = "q\\"u\\\\o'te\u2028é😀" + \`\${i}\`;`;
    const big = Array.from({ length: 5000 }, (_, i) => bigLine(i)).join('\n');
    const analysed = await settle(shell.invoke('analyze', { id: 4242, path: 'big.ts', text: big, withDiagnostics: true }));
    const rows = analysed.ok ? analysed.value.plan.rows.map((r) => r.spans.map((sp) => sp.text).join('')) : [];
    // (The back end's rows also end at U+2028, which stays at the row's end.)
    result('large_answer', analysed.ok && rows.join('') === big.replaceAll('\n', '') && rows.length === 10000 &&
      analysed.value.diagnostics.length === 0,
      analysed.ok ? rows.length : analysed.error);

    // A long file's text arrives whole and in its place among the answer's members.
    const bigFile = '__DIR__/big.txt';
    const bigWrote = await settle(shell.invoke('write_file', { path: bigFile, text: big + '\n', eol: 'LF' }));
    const bigRead = bigWrote.ok ? await settle(shell.invoke('read_file', { path: bigFile })) : bigWrote;
    result('large_text', bigRead.ok && bigRead.value.text === big + '\n' && bigRead.value.path === bigFile &&
      Object.keys(bigRead.value).join() === 'path,text,exact,readOnly,language,eol,encoding,plan,limited',
      bigRead.ok ? [bigRead.value.text.length, Object.keys(bigRead.value).join()] : bigRead.error);

    const unknown = await settle(shell.invoke('no_such_command', {}));
    result('unknown', !unknown.ok && unknown.error === 'Command no_such_command not found', unknown);

    const missing = await settle(shell.invoke('ext_diagnostics', { path: 'a.py' }));
    result('async_missing_arg', !missing.ok && typeof missing.error === 'string' && missing.error.includes('`text`'), missing);
    const plain = await settle(shell.invoke('ext_diagnostics', { path: 'notes.md', text: '# x' }));
    result('async_null', plain.ok && plain.value === null, plain);

    // A channel as the page builds it: an object whose toJSON gives {"__channel__": K}.
    const events = [];
    const id = shell.channels.register((e) => events.push(e.n));
    let eventsAtAnswer = -1;
    const streamed = await settle(shell.invoke('test_stream', { count: 300, onEvent: { toJSON: () => ({ __channel__: id }) } })
      .then((v) => { eventsAtAnswer = events.length; return v; }));
    const inOrder = events.every((n, i) => n === i);
    result('channel', streamed.ok && streamed.value === 300 && eventsAtAnswer === 300 && inOrder,
      { answer: streamed, eventsAtAnswer, inOrder });
    shell.channels.unregister(id);
    const after = await settle(shell.invoke('test_stream', { count: 3, onEvent: { __channel__: id } }));
    result('channel_unregistered', after.ok && after.value === 3 && events.length === 300, events.length);

    // Several long calls at once all come back, each with its own events.
    const counts = [1, 2, 3, 4, 5, 6].map(() => 0);
    const many = await Promise.all(counts.map((_, i) => {
      const k = shell.channels.register(() => { counts[i] += 1; });
      return settle(shell.invoke('test_stream', { count: (i + 1) * 10, onEvent: { __channel__: k } }));
    }));
    result('parallel', many.every((r, i) => r.ok && r.value === (i + 1) * 10 && counts[i] === (i + 1) * 10),
      { many, counts });

    // Message dialogs answer with the label pressed; the page's confirm is a native dialog.
    post({ type: 'respond', response: 0 });
    const discard = await settle(shell.dialog.message({ message: 'Discard?', title: 'Unsaved changes', kind: 'warning',
      buttons: ['Discard Changes', 'Cancel'] }));
    result('message_first', discard.ok && discard.value === 'Discard Changes', discard);
    post({ type: 'respond', response: 1 });
    const cancel = await settle(shell.dialog.message({ message: 'Discard?', buttons: ['Discard Changes', 'Cancel'] }));
    result('message_second', cancel.ok && cancel.value === 'Cancel', cancel);
    post({ type: 'respond', response: -4 /* closed */ });
    const closed = await settle(shell.dialog.message({ message: 'Closed' }));
    result('message_closed', closed.ok && closed.value === null, closed);
    post({ type: 'respond', response: -5 /* OK */ });
    result('confirm', window.confirm('Sure?') === true);
    post({ type: 'respond', response: -6 /* Cancel */ });
    result('confirm_cancel', window.confirm('Sure?') === false);

    // File dialogs answer with the chosen path, or null when cancelled.
    post({ type: 'respond', response: -3 /* accept */, path: '__PATH__' });
    const opened = await settle(shell.dialog.open({ multiple: false, directory: false }));
    result('open_file', opened.ok && opened.value === '__PATH__', opened);
    post({ type: 'respond', response: -3, path: '__DIR__' });
    const folder = await settle(shell.dialog.open({ directory: true }));
    result('open_folder', folder.ok && folder.value === '__DIR__', folder);
    post({ type: 'respond', response: -3, path: '__DIR__/saved.txt' });
    const saved = await settle(shell.dialog.save({ defaultPath: 'untitled.txt' }));
    result('save', saved.ok && saved.value === '__DIR__/saved.txt', saved);
    post({ type: 'respond', response: -6 /* cancel */ });
    const cancelled = await settle(shell.dialog.open({}));
    result('open_cancelled', cancelled.ok && cancelled.value === null, cancelled);

    // Files dropped on the window reach the page with their paths, on the window's and the web
    // view's listeners, and the page stays where it is.
    const drops = { window: [], webview: [] };
    const unlistenWindow = await shell.window.onDragDrop((e) => drops.window.push(e));
    const unlistenView = await shell.webview.onDragDrop((e) => drops.webview.push(e));
    post({ type: 'drag', paths: ['__PATH__', '__DIR__'] });
    await until(() => drops.window.some((e) => e.type === 'drop') && drops.webview.some((e) => e.type === 'drop'));
    const drop = drops.window.find((e) => e.type === 'drop');
    result('drop', drop && drop.paths.length === 2 && drop.paths[0] === '__PATH__' && drop.paths[1] === '__DIR__' &&
      typeof drop.position.x === 'number' && drops.webview.some((e) => e.type === 'drop') &&
      drops.window[0].type === 'enter' && drops.window[0].position.x > 0 && !drops.window.some((e) => e.type === 'leave') &&
      location.href.startsWith('vorpane://localhost/'), { drops, href: location.href });
    unlistenWindow();
    unlistenView();

    localStorage.setItem('vorpane-probe', '__TOKEN__');

    let asked = 0;
    await shell.window.onCloseRequested((event) => {
      asked += 1;
      event.preventDefault();
      result('close_asked', event.defaultPrevented, asked);
      setTimeout(() => shell.window.destroy(), 200);
    });
    await new Promise((resolve) => {
      window.__probeScreenshotDone = (ok) => { result('screenshot', ok); resolve(); };
      post({ type: 'screenshot', path: '__SHOT__' });
    });
    post({ type: 'close' });
  };
  window.addEventListener('load', () => {
    scenario().catch((e) => result('scenario', false, String(e && e.stack || e)));
  });
})();
)JS";

// The application itself in the window: a file dropped on it opens in a tab, real keys type
// and outdent (Shift+Tab as WebKitGTK sends it) and Ctrl+S saves; the palette and the theme
// chooser's native popup are photographed into the artifact folder.
const char* const app_scenario = R"JS(
(() => {
  const post = (m) => window.webkit.messageHandlers.vorpane_test.postMessage(JSON.stringify(m));
  const result = (name, ok, detail) => post({ type: 'result', name, ok: !!ok, detail: detail === undefined ? null : detail });
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const acks = new Map();
  let nextId = 0;
  window.__probeAck = (id) => { const f = acks.get(id); acks.delete(id); if (f) f(); };
  const send = (m) => new Promise((resolve) => { const id = ++nextId; acks.set(id, resolve); post({ ...m, id }); });
  const until = async (f, ms = 10000) => { for (let t = 0; t < ms && !f(); t += 50) await sleep(50); return f(); };
  const $ = (q) => document.querySelector(q);
  const center = (el) => { const r = el.getBoundingClientRect(); return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) }; };
  const photo = (path) => new Promise((resolve) => {
    window.__probeScreenshotDone = (ok) => resolve(ok);
    post({ type: 'screenshot', path });
  });
  result('started', true);
  const scenario = async () => {
    await until(() => $('textarea.editor'));

    // The page listens for drops once its start-up has loaded the shell's window parts: a drag
    // made before that is dropped again until the file opens.
    const isOpen = () => $('.tab.active .tab-name')?.textContent === 'drop.py';
    for (let i = 0; i < 5 && !isOpen(); i++) {
      post({ type: 'drag', paths: ['__PATH__'] });
      await until(isOpen, 3000);
    }
    const opened = isOpen();
    const ta = $('textarea.editor');
    // Only the tab: the page itself took nothing from the drop (no address typed into the demo;
    // the web view would have done that when the drop arrived, before the file was read).
    const dirty = [...document.querySelectorAll('.tab.dirty .tab-name')].map((e) => e.textContent);
    result('drop_opens', opened && ta.value === 'if True:\n    pass\n' && dirty.length === 0,
      { tab: $('.tab.active .tab-name')?.textContent, text: ta.value, dirty });

    // The web view may deliver a key before a mouse event sent earlier (they travel in separate
    // queues): the click must have arrived before Ctrl+End, and the caret reached the end before
    // typing, or the late click would put the caret back into the text.
    const clicked = new Promise((r) => document.addEventListener('mouseup', r, { once: true }));
    await send({ type: 'click', ...center(ta) });
    await Promise.race([clicked, sleep(5000)]);
    await send({ type: 'keys', keys: ['ctrl+End'] });
    await until(() => ta.selectionStart === ta.value.length, 5000);
    await send({ type: 'text', text: '      y = 1' });
    await until(() => ta.value.endsWith('      y = 1'));
    await send({ type: 'keys', keys: ['shift+Tab'] });
    const outdented = await until(() => ta.value === 'if True:\n    pass\n    y = 1', 3000);
    result('shift_tab_outdents', outdented && document.activeElement === ta, { text: ta.value, focus: document.activeElement?.tagName });
    await send({ type: 'text', text: '\n' });
    await send({ type: 'keys', keys: ['ctrl+s'] });
    const saved = await until(() => !$('.tab.active.dirty') && ta.value === 'if True:\n    pass\n    y = 1\n');
    result('ctrl_s_saves', saved, { text: ta.value, dirty: !!$('.tab.active.dirty'), toast: $('.toast')?.textContent ?? null });

    await send({ type: 'keys', keys: ['ctrl+k'] });
    await until(() => $('.palette input'));
    await send({ type: 'text', text: 'form' });
    await until(() => $('.palette-row.hi .palette-title')?.textContent === 'Format Document');
    result('palette', document.activeElement === $('.palette input') &&
      $('.palette-row.hi .palette-title')?.textContent === 'Format Document', $('.palette-row.hi')?.textContent);
    result('palette_shot', await photo('__ART__/palette.png'));
    await send({ type: 'keys', keys: ['Escape'] });
    await until(() => !$('.palette'));
    result('palette_closes', !$('.palette') && document.activeElement === ta);

    await send({ type: 'click', ...center($('.theme-select')) });
    await send({ type: 'popup' });
    await send({ type: 'screen', path: '__ART__/theme-popup.png' });
    await send({ type: 'keys', keys: ['Escape'] });
    const labels = [...document.querySelectorAll('.theme-select optgroup')].map((g) => g.label);
    result('theme_groups', labels.includes('Extreme &amp; Retro'), labels);

    await window.__VORPANE__.window.destroy();
  };
  window.addEventListener('load', () => {
    scenario().catch((e) => result('scenario', false, String(e && e.stack || e)));
  });
})();
)JS";

// Each test gets a private folder holding the data and runtime folders the probe's XDG variables
// point at. Two probe runs in one test share it, so page storage written in the first survives
// into the second.
class DesktopWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        // A random number is added to the pid, so two tests in one process never share a folder.
        std::random_device rd;
        dir_ = fs::temp_directory_path() /
               ("vorpane-shell-test-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
        fs::create_directories(dir_ / "data");
        fs::create_directories(dir_ / "runtime");
        // owner_all sets the mode to 0700, the access the XDG base directory rules require of
        // XDG_RUNTIME_DIR.
        fs::permissions(dir_ / "runtime", fs::perms::owner_all);
    }
    // The error_code overload keeps a failed removal from throwing in TearDown.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Runs the probe with the shell scenario; the reports by name, the exit line under "exit".
    std::map<std::string, Json> run_probe(const std::string& display, const std::string& mode,
                                          const std::string& token) {
        std::string text_file = (dir_ / "probe.txt").string();
        // The probe text has CRLF endings, yet the scenario expects read_file to give 'probe
        // text\nsecond line\n'. So the run checks that reading turns CRLF into LF.
        std::ofstream(text_file) << "probe text\r\nsecond line\r\n";
        std::string js = scenario;
        // __MODE__ picks the scenario's branch, and __TOKEN__ is the value the first mode stores
        // and the second reads back.
        js = replace_all(js, "__MODE__", mode);
        js = replace_all(js, "__TOKEN__", token);
        // __PATH__ and __DIR__ become the probe file and the test folder, used by read_file, the
        // dialogs and the drop.
        js = replace_all(js, "__PATH__", text_file);
        js = replace_all(js, "__DIR__", dir_.string());
        // The window picture goes into the artifact folder, where the test checks for it after the
        // run.
        js = replace_all(js, "__SHOT__", std::string(VOR_ARTIFACT_DIR) + "/window.png");
        return run_script(display, mode, js);
    }

    // Runs the probe with a scenario script; the reports by name, the exit line under "exit".
    std::map<std::string, Json> run_script(const std::string& display, const std::string& name,
                                           const std::string& js) {
        // The artifact folder must exist before the scenarios save pictures into it.
        fs::create_directories(VOR_ARTIFACT_DIR);
        // Each script file is named by its run, so "first", "second" and "app" each keep their
        // own.
        std::string script = (dir_ / ("scenario-" + name + ".js")).string();
        std::ofstream(script) << js;

        // Inherited display and XDG variables are dropped, then set again to the virtual display
        // and the test folders, so the probe never touches the user's session or data.
        auto env = environment_without({"DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND",
                                        "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"});
        env.push_back("DISPLAY=" + display);
        // GDK_BACKEND=x11 makes GTK use the X display the virtual display serves.
        env.push_back("GDK_BACKEND=x11");
        env.push_back("XDG_DATA_HOME=" + (dir_ / "data").string());
        env.push_back("XDG_CACHE_HOME=" + (dir_ / "cache").string());
        env.push_back("XDG_RUNTIME_DIR=" + (dir_ / "runtime").string());
        // NO_AT_BRIDGE=1 keeps GTK from connecting to the accessibility bus.
        env.push_back("NO_AT_BRIDGE=1");
        // The probe gets 90 seconds. Its reports are read from standard output, while status and
        // stderr are kept in fields for the checks and failure messages that follow.
        Outcome o = run_program({VORPANE_SHELL_PROBE, script}, env, std::chrono::seconds(90));
        auto reports = probe_reports(o.out);
        status_ = o.status;
        stderr_ = o.err;
        return reports;
    }

    // ASSERT inside a helper returns only from the helper. A missing report fails this name, and
    // the test goes on to check the rest. A report without "ok" counts as failed.
    void expect_ok(const std::map<std::string, Json>& reports, const std::string& name) {
        auto it = reports.find(name);
        ASSERT_NE(it, reports.end()) << "no report " << name << "\nstderr: " << stderr_;
        EXPECT_TRUE(it->second.value("ok", false))
            << name << ": " << vor::json::write_compact(it->second);
    }

    fs::path dir_;
    // Stays -1 until a probe run stores its status.
    int status_ = -1;
    std::string stderr_;
};

// The page scenario runs twice. The first run exercises calls, channels, dialogs, drops, the
// policy and closing, and stores the token. The second checks that storage survived, that
// navigation away and new windows are refused, and that the page still loads.
TEST_F(DesktopWindow, RunsThePageAndCarriesCalls) {
    VirtualDisplay display;
    // Without a working virtual display there is nothing to run, so the test is skipped, not
    // failed.
    if (!display.problem().empty())
        GTEST_SKIP() << display.problem();
    // A new token on each run, so the second run's storage check passes only with the value this
    // run's first mode stored.
    std::string token = "t" + std::to_string(std::random_device{}());

    // run_probe also sets status_ and stderr_, which the checks below read.
    auto first = run_probe(display.display(), "first", token);
    // Status 101 is the display failure DesktopStart checks for, so the shell cannot run here and
    // the test is skipped.
    if (status_ == 101)
        GTEST_SKIP() << "the shell cannot start here: " << stderr_;
    // No script ran at all: WebKit cannot work here. Anything later is the shell's fault.
    if (!first.count("started"))
        GTEST_SKIP() << "WebKit did not run the page: " << stderr_;
    // Every report the first mode sends must be present and ok. "started" was checked above, while
    // "storage" and "stays" belong to the second mode only.
    for (const char* name : {"bridge",
                             "page",
                             "csp",
                             "read_file",
                             "large_answer",
                             "large_text",
                             "unknown",
                             "async_missing_arg",
                             "async_null",
                             "channel",
                             "channel_unregistered",
                             "parallel",
                             "message_first",
                             "message_second",
                             "message_closed",
                             "confirm",
                             "confirm_cancel",
                             "open_file",
                             "open_folder",
                             "save",
                             "open_cancelled",
                             "drop",
                             "screenshot",
                             "close_asked"})
        expect_ok(first, name);
    // A scenario report exists only when the scenario threw, and it carries the stack.
    EXPECT_EQ(first.count("scenario"), 0u) << vor::json::write_compact(first["scenario"]);
    // The exit report comes once the window has closed, and the checks below read its served list.
    ASSERT_EQ(first.count("exit"), 1u) << "the window did not close; stderr: " << stderr_;
    // Status 0: the probe ended normally after the window closed.
    EXPECT_EQ(status_, 0);
    // The page and its scripts came from the embedded files.
    std::vector<std::string> served = first["exit"]["served"].get<std::vector<std::string>>();
    EXPECT_NE(std::find(served.begin(), served.end(), "/index.html"), served.end());
    EXPECT_TRUE(std::any_of(served.begin(), served.end(), [](const std::string& p) {
        return p.starts_with("/assets/") && p.ends_with(".js");
    }));
    // The scenario's screenshot request must have written the window picture into the artifact
    // folder.
    EXPECT_TRUE(fs::exists(std::string(VOR_ARTIFACT_DIR) + "/window.png"));

    // Uses the same display and test folder as the first run, so the data folder and the page
    // storage in it carry over.
    auto second = run_probe(display.display(), "second", token);
    // The second mode reports page, storage and stays, and its exit report shows it closed through
    // window.destroy.
    expect_ok(second, "page");
    expect_ok(second, "storage");
    expect_ok(second, "stays");
    EXPECT_EQ(second.count("exit"), 1u) << stderr_;
}

// A CRLF file dropped on the window opens as LF text, and real key events edit it. Ctrl+S writes
// it back with CRLF, and the palette and the theme popup are photographed.
TEST_F(DesktopWindow, OpensADroppedFileTypesAndSavesIt) {
    VirtualDisplay display;
    if (!display.problem().empty())
        GTEST_SKIP() << display.problem();
    std::string file = (dir_ / "drop.py").string();
    // Binary mode keeps the CRLF endings byte for byte on every platform.
    std::ofstream(file, std::ios::binary) << "if True:\r\n    pass\r\n";
    std::string js = replace_all(app_scenario, "__PATH__", file);
    js = replace_all(js, "__ART__", VOR_ARTIFACT_DIR);
    // The old popup picture is removed first, so the existence check at the end proves this run
    // made it.
    fs::remove(std::string(VOR_ARTIFACT_DIR) + "/theme-popup.png");

    auto reports = run_script(display.display(), "app", js);
    // Same skips as the page test: status 101, or no "started" report, means this environment
    // cannot run the window.
    if (status_ == 101)
        GTEST_SKIP() << "the shell cannot start here: " << stderr_;
    if (!reports.count("started"))
        GTEST_SKIP() << "WebKit did not run the page: " << stderr_;
    // Each application step sends its own report; a missing one fails with the probe's stderr
    // attached.
    for (const char* name : {"drop_opens", "shift_tab_outdents", "ctrl_s_saves", "palette",
                             "palette_shot", "palette_closes", "theme_groups"})
        expect_ok(reports, name);
    // No scenario report means no step threw before the window was destroyed.
    EXPECT_EQ(reports.count("scenario"), 0u) << vor::json::write_compact(reports["scenario"]);
    EXPECT_EQ(reports.count("exit"), 1u) << stderr_;

    // The edited text reached the disk with the file's own line endings.
    std::ifstream in(file, std::ios::binary);
    // Reads the saved file's raw bytes in binary mode. The page ends with 'if True:\n    pass\n
    // y = 1\n', and on disk each LF must be CRLF again, as the file had it.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "if True:\r\n    pass\r\n    y = 1\r\n");
    // The native popup of the theme chooser read every group header.
    EXPECT_EQ(stderr_.find("Failed to set text from markup"), std::string::npos) << stderr_;
    // Both pictures must exist: the palette one from the page's screenshot request, the popup one
    // from the screen capture taken while the popup was open.
    EXPECT_TRUE(fs::exists(std::string(VOR_ARTIFACT_DIR) + "/palette.png"));
    EXPECT_TRUE(fs::exists(std::string(VOR_ARTIFACT_DIR) + "/theme-popup.png"));
}

} // namespace
