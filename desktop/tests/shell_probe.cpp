// Test build of the desktop shell: the product's configuration, plus a scenario script injected
// into the page that reports through the "vorpane_test" handler. Reports and shell facts are
// written to standard output as JSON lines.
//
//   vorpane_shell_probe <scenario.js>
//
// Messages the scenario may post: {"type":"result",...} (printed as is), {"type":"screenshot",
// "path":P} (answered by calling window.__probeScreenshotDone(ok)), {"type":"close"} (the window's
// close button is pressed), {"type":"respond","response":R} (the next message dialog is
// answered with response id R; the probe prints {"type":"dialog","title":T}), {"type":"drag",
// "paths":[...]} (files are dragged from a window of the probe onto the middle of the page, with
// the X server's test extension). Real input through the same extension, each answered by
// calling window.__probeAck(id) when done: {"type":"keys","id":N,"keys":["ctrl+s","shift+Tab"]}
// (X key names, modifiers ctrl, shift, alt, super), {"type":"text","id":N,"text":"..."} (typed
// character by character; "\n" is Return), {"type":"click","id":N,"x":X,"y":Y} (a left click
// at page coordinates), {"type":"screen","id":N,"path":P} (the whole screen, popups included,
// as a PNG), {"type":"popup","id":N} (answered once a popup menu is on screen, or after 10 s).
// Besides the 17
// commands, the invoke handler knows "test_stream" {count, onEvent}: a pool job that sends `count`
// events 0..count-1 on the channel, then answers with `count`. When the window is gone the probe
// prints {"type":"exit","served":[...]} and ends.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "vorpane_desktop/pool.hpp"
#include "vorpane_desktop/shell.hpp"
#include "window_hooks.hpp"

namespace {

using vor::gtk_shell::Json;

std::mutex out_mutex;

void print(const Json& j) {
    std::lock_guard lock(out_mutex);
    std::cout << vor::json::write_compact(j) << std::endl;
}

// The main window: the visible top-level that is not one of the probe's own.
GtkWidget* main_window() {
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next)
        if (gtk_widget_get_visible(GTK_WIDGET(w->data)) && gtk_window_get_role(GTK_WINDOW(w->data)))
            found = GTK_WIDGET(w->data);
    g_list_free(windows);
    return found;
}

// A drag of files from a small source window onto the main window, step by step.
struct Drag {
    std::vector<std::string> uris;
    GtkWidget* source = nullptr;
    int step = 0;
    int from_x = 0, from_y = 0, to_x = 0, to_y = 0;
};

void drag_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint,
                   gpointer user) {
    auto* d = static_cast<Drag*>(user);
    std::vector<gchar*> uris;
    for (auto& u : d->uris)
        uris.push_back(u.data());
    uris.push_back(nullptr);
    gtk_selection_data_set_uris(data, uris.data());
}

gboolean drag_step(gpointer data) {
    auto* d = static_cast<Drag*>(data);
    Display* x = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    constexpr int moves = 20;
    int step = d->step++;
    if (step == 0) {
        GtkWidget* target = main_window();
        if (!target)
            return G_SOURCE_CONTINUE;
        gint ox = 0, oy = 0;
        gdk_window_get_origin(gtk_widget_get_window(target), &ox, &oy);
        d->to_x = ox + gtk_widget_get_allocated_width(target) / 2;
        d->to_y = oy + gtk_widget_get_allocated_height(target) / 2;
        gdk_window_get_origin(gtk_widget_get_window(d->source), &d->from_x, &d->from_y);
        d->from_x += 30;
        d->from_y += 30;
        XTestFakeMotionEvent(x, -1, d->from_x, d->from_y, 0);
    } else if (step == 1) {
        XTestFakeButtonEvent(x, 1, True, 0);
    } else if (step <= 1 + moves) {
        int i = step - 1;
        XTestFakeMotionEvent(x, -1, d->from_x + (d->to_x - d->from_x) * i / moves,
                             d->from_y + (d->to_y - d->from_y) * i / moves, 0);
    } else if (step == 2 + moves) {
        XTestFakeMotionEvent(x, -1, d->to_x + 3, d->to_y + 3, 0);
    } else if (step == 3 + moves) {
        XTestFakeButtonEvent(x, 1, False, 0);
    } else {
        XFlush(x);
        gtk_widget_destroy(d->source);
        delete d;
        return G_SOURCE_REMOVE;
    }
    XFlush(x);
    return G_SOURCE_CONTINUE;
}

void start_drag(const std::vector<std::string>& paths) {
    auto* d = new Drag();
    for (const auto& p : paths) {
        gchar* uri = g_filename_to_uri(p.c_str(), nullptr, nullptr);
        if (uri)
            d->uris.push_back(uri);
        g_free(uri);
    }
    d->source = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_set_default_size(GTK_WINDOW(d->source), 60, 60);
    gtk_window_move(GTK_WINDOW(d->source), 1210, 10);
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(d->source), box);
    GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(drag_data_get), d);
    gtk_widget_show_all(d->source);
    g_timeout_add(60, drag_step, d);
}

void acknowledge(std::int64_t id) {
    vor::gtk_shell::evaluate("window.__probeAck && window.__probeAck(" + std::to_string(id) + ");");
}

// One step of real input: a key (with modifiers) pressed and released, or a click.
struct InputStep {
    std::vector<KeyCode> modifiers;
    KeyCode key = 0;
    bool click = false;
    int x = 0, y = 0;
};

struct Input {
    std::vector<InputStep> steps;
    size_t next = 0;
    std::int64_t id = 0;
};

KeyCode keycode(Display* x, KeySym sym, bool* shifted) {
    KeyCode code = XKeysymToKeycode(x, sym);
    if (code && shifted) {
        int per = 0;
        KeySym* map = XGetKeyboardMapping(x, code, 1, &per);
        *shifted = per > 1 && map[0] != sym && map[1] == sym;
        XFree(map);
    }
    return code;
}

// "ctrl+shift+Tab": modifiers, then an X key name.
InputStep key_step(Display* x, const std::string& spec) {
    InputStep step;
    std::string rest = spec;
    for (size_t plus; (plus = rest.find('+')) != std::string::npos && plus + 1 < rest.size();) {
        std::string m = rest.substr(0, plus);
        rest = rest.substr(plus + 1);
        const char* name = m == "ctrl"    ? "Control_L"
                           : m == "shift" ? "Shift_L"
                           : m == "alt"   ? "Alt_L"
                                          : "Super_L";
        step.modifiers.push_back(keycode(x, XStringToKeysym(name), nullptr));
    }
    bool shifted = false;
    step.key = keycode(x, XStringToKeysym(rest.c_str()), &shifted);
    if (shifted)
        step.modifiers.push_back(keycode(x, XStringToKeysym("Shift_L"), nullptr));
    return step;
}

InputStep char_step(Display* x, char c) {
    InputStep step;
    KeySym sym = c == '\n' ? XK_Return : c == '\t' ? XK_Tab : static_cast<KeySym>(c);
    bool shifted = false;
    step.key = keycode(x, sym, &shifted);
    if (shifted)
        step.modifiers.push_back(keycode(x, XStringToKeysym("Shift_L"), nullptr));
    return step;
}

gboolean input_step(gpointer data) {
    auto* in = static_cast<Input*>(data);
    Display* x = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    if (in->next >= in->steps.size()) {
        XFlush(x);
        acknowledge(in->id);
        delete in;
        return G_SOURCE_REMOVE;
    }
    const InputStep& s = in->steps[in->next++];
    if (s.click) {
        XTestFakeMotionEvent(x, -1, s.x, s.y, 0);
        XTestFakeButtonEvent(x, 1, True, 0);
        XTestFakeButtonEvent(x, 1, False, 0);
    } else {
        for (KeyCode m : s.modifiers)
            XTestFakeKeyEvent(x, m, True, 0);
        XTestFakeKeyEvent(x, s.key, True, 0);
        XTestFakeKeyEvent(x, s.key, False, 0);
        for (auto m = s.modifiers.rbegin(); m != s.modifiers.rend(); ++m)
            XTestFakeKeyEvent(x, *m, False, 0);
    }
    XFlush(x);
    return G_SOURCE_CONTINUE;
}

void start_input(const Json& message) {
    Display* x = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    auto* in = new Input();
    in->id = message.value("id", std::int64_t{0});
    std::string type = message.value("type", "");
    GtkWidget* window = main_window();
    if (type == "keys") {
        for (const auto& k : message.value("keys", std::vector<std::string>{}))
            in->steps.push_back(key_step(x, k));
    } else if (type == "text") {
        for (char c : message.value("text", std::string()))
            in->steps.push_back(char_step(x, c));
    } else if (type == "click" && window) {
        gint ox = 0, oy = 0;
        gdk_window_get_origin(gtk_widget_get_window(window), &ox, &oy);
        InputStep step;
        step.click = true;
        step.x = ox + message.value("x", 0);
        step.y = oy + message.value("y", 0);
        in->steps.push_back(step);
    }
    // Keys go to the window that has the input focus.
    if (window && type != "click")
        gtk_window_present(GTK_WINDOW(window));
    g_timeout_add(40, input_step, in);
}

// The whole screen, menus and popups included, as a PNG.
void screen_shot(const Json& message) {
    bool ok = vor::test::write_screen(message.value("path", ""));
    Json j = {{"type", "screen"}, {"ok", ok}};
    print(j);
    acknowledge(message.value("id", std::int64_t{0}));
}

// Answers a "popup" message once a popup menu is on screen (polled on the main loop, 10 s at most).
void when_popup(const Json& message) {
    struct Wait {
        std::int64_t id;
        int tries = 0;
    };
    g_timeout_add(
        50,
        [](gpointer data) -> gboolean {
            auto* w = static_cast<Wait*>(data);
            if (!vor::test::popup_on_screen() && ++w->tries < 200)
                return G_SOURCE_CONTINUE;
            acknowledge(w->id);
            delete w;
            return G_SOURCE_REMOVE;
        },
        new Wait{message.value("id", std::int64_t{0})});
}

gboolean give_up(gpointer) {
    Json j = {{"type", "timeout"}};
    print(j);
    std::_Exit(3);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: vorpane_shell_probe <scenario.js>\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    std::stringstream script;
    script << in.rdbuf();

    auto config = vor::desktop::shell_config();
    config.test_script = script.str();
    auto product_invoke = config.invoke;
    config.invoke = [product_invoke](std::string_view command, const Json& args,
                                     vor::gtk_shell::AnswerFn answer) {
        if (command != "test_stream") {
            product_invoke(command, args, std::move(answer));
            return;
        }
        std::uint64_t count = args.value("count", 0u);
        std::uint64_t channel =
            args.contains("onEvent") ? args["onEvent"].value("__channel__", 0u) : 0u;
        vor::desktop::blocking_pool().spawn([count, channel, answer = std::move(answer)] {
            for (std::uint64_t i = 0; i < count; ++i)
                vor::gtk_shell::emit(channel, Json{{"n", i}});
            answer(Json(count));
        });
    };
    config.on_test_message = [](const Json& message) {
        std::string type = message.value("type", "");
        if (type == "screenshot") {
            std::string path = message.value("path", "");
            vor::gtk_shell::snapshot(path, [](bool ok) {
                vor::gtk_shell::evaluate(std::string("window.__probeScreenshotDone(") +
                                         (ok ? "true" : "false") + ");");
            });
        } else if (type == "respond") {
            vor::test::answer_next_dialog(message.value("response", 0), message.value("path", ""),
                                          [](const std::string& title) {
                                              print(Json{{"type", "dialog"}, {"title", title}});
                                          });
        } else if (type == "drag") {
            start_drag(message.value("paths", std::vector<std::string>{}));
        } else if (type == "keys" || type == "text" || type == "click") {
            start_input(message);
        } else if (type == "screen") {
            screen_shot(message);
        } else if (type == "popup") {
            when_popup(message);
        } else if (type == "close") {
            vor::gtk_shell::request_close();
        } else {
            print(message);
        }
    };

    g_timeout_add_seconds(80, give_up, nullptr);
    auto result = vor::gtk_shell::run(config);
    if (!result) {
        std::cerr << "error while running Vorpane: " << result.error().debug() << std::endl;
        std::_Exit(101);
    }
    Json exit = {{"type", "exit"}, {"served", vor::gtk_shell::served_paths()}};
    print(exit);
    std::_Exit(0);
}
