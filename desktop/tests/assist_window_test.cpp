// The assistant in the real window under Xvfb, against a chat-completions server on the
// loopback: the API key saved in the settings panel (into gnome-keyring on a private session
// bus, or kept in memory when there is no Secret Service), Explain on a selection streaming
// into the popover until Stop, and an edit's diff applied. Screenshots of the popover and of
// the diff land in the test artifacts.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "private_keyring.hpp"
#include "test_server.hpp"
#include "vor/json.hpp"
#include "vor/process.hpp"
#include "window_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = vor::json::Json;
using namespace vor::test;

// The page script run by the shell probe. run_window replaces __MODE__, __BASE__, __KEY__,
// __SHOT_EXPLAIN__ and __SHOT_DIFF__ before writing it out. Each check posts a `result` message
// through the vorpane_test handler. Any exception in the scenario is reported as a failed
// 'scenario' result carrying the stack. `shot` only resolves once something calls
// window.__probeScreenshotDone. In keyring mode, key_saved expects no toast within 2 s; in memory
// mode it expects that exact toast text. The scenario ends by destroying the window, which lets
// the probe exit.
const char* const scenario = R"JS(
(() => {
  const post = (m) => window.webkit.messageHandlers.vorpane_test.postMessage(JSON.stringify(m));
  const result = (name, ok, detail) => post({ type: 'result', name, ok: !!ok, detail: detail === undefined ? null : detail });
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const until = async (fn, ms = 10000) => {
    const end = Date.now() + ms;
    for (;;) {
      const v = fn();
      if (v) return v;
      if (Date.now() > end) return null;
      await sleep(50);
    }
  };
  const setValue = (el, v) => {
    const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, v);
    el.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertFromPaste' }));
  };
  const byText = (sel, text) => [...document.querySelectorAll(sel)].find((e) => e.textContent === text);
  const menu = async (category, title) => {
    byText('.menu-name', category).click();
    const item = await until(() => [...document.querySelectorAll('.menu-item')].find((e) => e.querySelector('span')?.textContent === title));
    item.click();
  };
  const shot = (path) => new Promise((resolve) => {
    window.__probeScreenshotDone = resolve;
    post({ type: 'screenshot', path });
  });
  // The editor hears of the selection during the (synchronous) dispatch of the notification.
  const selectText = (ta, start, end) => {
    ta.focus();
    ta.setSelectionRange(start, end);
    document.dispatchEvent(new Event('selectionchange'));
  };

  const scenario = async () => {
    const ta = await until(() => document.querySelector('textarea.ed-ta'));
    result('page', ta);
    if (!ta) return;

    // The server and its key, through the settings panel.
    await menu('Assist', 'AI Assist Settings…');
    await until(() => document.querySelector('.assist-settings'));
    const field = (label) => [...document.querySelectorAll('.assist-settings .field-row')]
      .find((r) => r.querySelector('span').textContent === label).querySelector('input');
    setValue(field('Base URL'), '__BASE__');
    setValue(field('Model'), 'loopback-model');
    setValue(field('API key'), '__KEY__');
    await until(() => field('Base URL').value === '__BASE__' && field('Model').value === 'loopback-model' && field('API key').value === '__KEY__');
    byText('.assist-settings button', 'Save').click();
    const told = await until(() => document.querySelector('.toast')?.textContent, 2000);
    result('key_saved', '__MODE__' === 'keyring' ? told === null
      : told === 'API key not stored — no system keyring; kept until Vorpane closes', told);
    result('no_key_in_storage', !JSON.stringify(localStorage).includes('__KEY__'), JSON.stringify(localStorage));

    // Explain streams into the popover; Stop ends it and keeps the text.
    ta.focus();
    setValue(ta, 'def add(a, b):\n    return a + b\n');
    selectText(ta, 0, 14);
    await menu('Assist', 'Explain Selection');
    const pop = await until(() => document.querySelector('.explain-popover'));
    const body = () => pop.querySelector('.explain-body').textContent;
    const streamed = await until(() => body().includes('third') && body(), 15000);
    result('explain_streams', streamed && pop.getAttribute('aria-label') === 'Explain selection' &&
      pop.querySelector('strong')?.textContent === 'adds' && pop.querySelector('.stream-caret'), streamed);
    await shot('__SHOT_EXPLAIN__');
    pop.querySelector("button[title='Stop streaming']").click();
    const stopped = await until(() => pop.querySelector('.status-dot.done') && !pop.querySelector("button[title='Stop streaming']"));
    const atStop = body();
    // Whatever the stopped request still sends must not reach the popover: it stays open and is
    // watched through the whole edit below (a request of its own to the same server).
    let later = null;
    const watch = new MutationObserver(() => { later = body(); });
    watch.observe(pop, { subtree: true, childList: true, characterData: true });

    // An edit of the selection: the diff, then Apply.
    selectText(ta, 0, 14);
    await menu('Assist', 'Edit with AI…');
    const prompt = await until(() => document.querySelector('.assist-edit textarea'));
    setValue(prompt, 'rename it to plus');
    prompt.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    const rows = await until(() => {
      const r = [...document.querySelectorAll('.assist-edit .diff-row')].map((d) => d.textContent);
      return r.length ? r : null;
    }, 15000);
    result('edit_diff', JSON.stringify(rows) === JSON.stringify(['−def add(a, b):', '+def plus(a, b):']), rows);
    await shot('__SHOT_DIFF__');
    byText('.assist-edit button', 'Apply').click();
    const applied = await until(() => ta.value === 'def plus(a, b):\n    return a + b\n');
    result('edit_applied', applied, ta.value);
    watch.disconnect();
    result('explain_stop', stopped && !atStop.includes('▍') && (later === null || later === atStop), { atStop, later });
    await until(() => !document.querySelector('.assist-edit'));
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    result('explain_closed', await until(() => !document.querySelector('.explain-popover')));
    await window.__VORPANE__.window.destroy();
  };
  window.addEventListener('load', () => {
    scenario().catch((e) => result('scenario', false, String(e && e.stack || e)));
  });
})();
)JS";

// One streamed piece of an answer (any text, line breaks included).
std::string piece(const std::string& text) {
    // Builds one server-sent-events line in the chat-completions delta shape: the JSON
    // choices[0].delta.content holds `text`, prefixed with "data: " and ended by a single newline,
    // so several pieces can share one chunk.
    Json delta = Json::object();
    delta["content"] = text;
    Json choice = Json::object();
    choice["delta"] = delta;
    Json j = Json::object();
    j["choices"] = Json::array({choice});
    return "data: " + vor::json::write_compact(j) + "\n";
}

// The model server: an explain answer streams a piece every 100 ms until the client leaves;
// an edit answer is one fenced block.
class ModelServer {
  public:
    // The handler tells the two requests apart only by the prompt in the body. Any body without
    // "Explain the following" gets the edit answer, so a request of another kind would be answered
    // as an edit too.
    ModelServer()
        : server_([this](vor::test::Connection& c) {
              std::string body = vor::test::request_body(c.request());
              if (body.find("Explain the following") == std::string::npos) {
                  // Edit answer: a whole chunked response in one send, holding a fenced python
                  // block and then [DONE]. wait_closed keeps the connection open until the client
                  // closes it or 5 s pass.
                  c.send(vor::test::chunked_head() +
                         vor::test::chunk(piece("```python\ndef plus(a, b):\n```") +
                                          "data: [DONE]\n") +
                         std::string(vor::test::last_chunk));
                  c.wait_closed(5s);
                  return;
              }
              // The three explain pieces carry "**adds**", which the scenario expects rendered as
              // <strong>, and "third", the word it waits for before taking the screenshot.
              c.send(vor::test::chunked_head());
              for (const char* p : {"It **adds** ", "two numbers: first, ", "second, third"})
                  c.send(vor::test::chunk(piece(p)));
              // After that, " more" follows every 100 ms, for up to 300 pieces (about 30 s). A
              // failed send means the client dropped the connection, which Stop must cause. If the
              // client never leaves, the loop simply ends and left_early_ stays false.
              for (int i = 0; i < 300; ++i) {
                  std::this_thread::sleep_for(100ms);
                  if (!c.send(vor::test::chunk(piece(" more")))) {
                      left_early_ = true;
                      return;
                  }
              }
          }) {}
    std::string url() const { return server_.url("/v1"); }
    std::vector<std::string> requests() const { return server_.requests(); }
    bool left_early() const { return left_early_; }

  private:
    // Set from inside the connection handler and read by expect_requests, hence atomic.
    std::atomic<bool> left_early_{false};
    // Declared after left_early_, so it is destroyed first. The handler therefore never outlives
    // the flag it writes.
    vor::test::TestServer server_;
};

class AssistWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test gets its own keyring directory. The script, the cache (XDG_CACHE_HOME) and the
        // "data" tree scanned in run_mode all live under dir_.
        keyring_ = std::make_unique<vor::test::PrivateKeyring>("vorpane-assist-window");
        dir_ = keyring_->dir();
    }
    void TearDown() override { keyring_.reset(); }

    // Runs the shell probe on the scenario for one mode. It returns the reports keyed by result
    // name, and keeps the exit status and stderr for skips and failure messages.
    std::map<std::string, Json> run_window(const std::string& display, const std::string& mode,
                                           const ModelServer& server) {
        fs::create_directories(VOR_ARTIFACT_DIR);
        std::string js = scenario;
        js = replace_all(js, "__MODE__", mode);
        js = replace_all(js, "__BASE__", server.url());
        js = replace_all(js, "__KEY__", key_);
        // The mode is part of the screenshot names, so the keyring and memory runs keep separate
        // artifacts.
        js = replace_all(js, "__SHOT_EXPLAIN__",
                         std::string(VOR_ARTIFACT_DIR) + "/assist-explain-" + mode + ".png");
        js = replace_all(js, "__SHOT_DIFF__",
                         std::string(VOR_ARTIFACT_DIR) + "/assist-edit-diff-" + mode + ".png");
        std::string script = (dir_ / ("assist-" + mode + ".js")).string();
        std::ofstream(script) << js;

        std::vector<std::string> env;
        // Copies the keyring's environment except the display, backend and cache variables, which
        // rfind(name, 0) == 0 matches as prefixes. Those are replaced just below, so the window
        // opens on the given X display through X11 and caches under dir_.
        for (const auto& e : keyring_->environment()) {
            bool drop = false;
            for (const char* name :
                 {"DISPLAY=", "WAYLAND_DISPLAY=", "GDK_BACKEND=", "XDG_CACHE_HOME="})
                drop = drop || e.rfind(name, 0) == 0;
            if (!drop)
                env.push_back(e);
        }
        env.push_back("DISPLAY=" + display);
        env.push_back("GDK_BACKEND=x11");
        env.push_back("XDG_CACHE_HOME=" + (dir_ / "cache").string());
        // Keeps GTK from trying to reach an accessibility bus.
        env.push_back("NO_AT_BRIDGE=1");
        // 90 s bounds the whole window run, including the two model requests.
        Outcome o = run_program({VORPANE_SHELL_PROBE, script}, env, 90s);
        status_ = o.status;
        stderr_ = o.err;
        return probe_reports(o.out);
    }

    // ASSERT_NE here only returns from this helper. A missing report fails the test, but the
    // caller goes on checking the other names.
    void expect_ok(const std::map<std::string, Json>& reports, const std::string& name) {
        auto it = reports.find(name);
        ASSERT_NE(it, reports.end()) << "no report " << name << "\nstderr: " << stderr_;
        // A report without an "ok" field counts as a failure.
        EXPECT_TRUE(it->second.value("ok", false))
            << name << ": " << vor::json::write_compact(it->second);
    }

    // Every request reached the server with the key saved for it, in the Authorization header.
    void expect_requests(const ModelServer& server) {
        // Exactly two requests are expected: the explain first, then the edit. The selection 0..14
        // of the text is "def add(a, b):", so the first body must contain it.
        auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2u);
        for (const auto& r : requests) {
            EXPECT_EQ(vor::test::header(r, "Authorization"), "Bearer " + key_);
            auto body = vor::json::parse(vor::test::request_body(r));
            ASSERT_TRUE(body.ok());
            // The model must be the one typed into the settings panel, which shows that the saved
            // settings drive the request.
            EXPECT_EQ((*body)["model"], "loopback-model");
        }
        EXPECT_NE(requests[0].find("def add(a, b):"), std::string::npos);
        // Stop reached the back end: the request let go of the connection.
        EXPECT_TRUE(server.left_early());
    }

    void run_mode(const std::string& mode) {
        VirtualDisplay display;
        // Without a working virtual display the test is skipped, not failed.
        if (!display.problem().empty())
            GTEST_SKIP() << display.problem();
        ModelServer server;
        auto reports = run_window(display.display(), mode, server);
        // An exit status of 101 is taken to mean the shell could not start in this environment.
        if (status_ == 101)
            GTEST_SKIP() << "the shell cannot start here: " << stderr_;
        // No 'page' report means the script never ran in WebKit, so none of the other checks would
        // mean anything.
        if (!reports.count("page"))
            GTEST_SKIP() << "WebKit did not run the page: " << stderr_;
        for (const char* name : {"page", "key_saved", "no_key_in_storage", "explain_streams",
                                 "explain_stop", "explain_closed", "edit_diff", "edit_applied"})
            expect_ok(reports, name);
        // 'scenario' is reported only when the script threw.
        EXPECT_EQ(reports.count("scenario"), 0u) << vor::json::write_compact(reports["scenario"]);
        // Exactly one 'exit' report is expected, showing that the window closed.
        EXPECT_EQ(reports.count("exit"), 1u) << "the window did not close; stderr: " << stderr_;
        expect_requests(server);
        for (const char* shot : {"/assist-explain-", "/assist-edit-diff-"})
            EXPECT_TRUE(fs::exists(std::string(VOR_ARTIFACT_DIR) + shot + mode + ".png"));
        // No file the web view keeps (local storage among them) holds the key.
        for (const auto& f : fs::recursive_directory_iterator(dir_ / "data")) {
            // Directories and other non-regular entries are skipped; each regular file is searched
            // byte for byte.
            if (!f.is_regular_file())
                continue;
            std::ifstream in(f.path(), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
            EXPECT_EQ(bytes.find(key_), std::string::npos) << f.path();
        }
        // With a keyring, the key is there under the server's origin.
        if (mode == "keyring") {
            // The keyring entry is looked up under the origin, that is, the base URL with
            // everything from "/v1" cut off.
            std::string url = server.url();
            vor::process::Options o;
            o.args = {"lookup", url.substr(0, url.find("/v1"))};
            o.env = vor::test::env_pairs(keyring_->environment());
            o.time_limit = 20s;
            auto r = vor::process::run(VOR_SECRET_PROBE, o);
            ASSERT_TRUE(r.ok());
            // The lookup output must contain "value":"<key>" exactly as the test generated it.
            EXPECT_NE(r->out.find("\"value\":\"" + key_ + "\""), std::string::npos) << r->out;
        }
    }

    fs::path dir_;
    std::unique_ptr<vor::test::PrivateKeyring> keyring_;
    // Random per fixture, so finding the key in a file or in the keyring can only come from this
    // run.
    std::string key_ = "sk-window-" + std::to_string(std::random_device{}());
    // Stays -1 until run_window records the probe's exit status.
    int status_ = -1;
    std::string stderr_;
};

TEST_F(AssistWindow, KeyInTheKeyringExplainStopAndApply) {
    // Skipped when no private keyring can be made here. Otherwise the session bus and the keyring
    // must both start before the window runs against them.
    if (auto why = vor::test::PrivateKeyring::unavailable(); !why.empty())
        GTEST_SKIP() << why;
    ASSERT_TRUE(keyring_->start_bus());
    ASSERT_TRUE(keyring_->start_keyring(true, VOR_SECRET_PROBE));
    run_mode("keyring");
}

TEST_F(AssistWindow, WithoutASecretServiceTheKeyLivesInMemory) {
    // No bus is started: the window's session bus address leads nowhere.
    run_mode("memory");
}

} // namespace
