/*
 * Answers dialogs and looks at the screen on behalf of a test scenario, all from the GTK main
 * loop. answer_next_dialog queues a Respond record on a 50 ms timer, and respond_to_dialog polls
 * the toplevel list through dialogs_on_screen until a message or file dialog appears. It then
 * answers that dialog with the chosen response, first filling in a path for file choosers.
 * popup_on_screen and write_screen are one-shot checks that callers may poll themselves.
 */
#include "window_hooks.hpp"

#include <gtk/gtk.h>

namespace vor::test {
namespace {

// One pending dialog answer, owned by its timer and deleted when the timer stops.
struct Respond {
    // Response id handed to gtk_dialog_response.
    int response;
    // Path put into a file chooser; when empty, a chooser is answered at once without choosing
    // anything.
    std::string path;
    // Called with the dialog's title just before it is answered; may be empty.
    std::function<void(const std::string&)> answered;
    // Counts 50 ms ticks; the timer gives up after it passes 200, about 10 s.
    int tries = 0;
    GtkWidget* chooser = nullptr; // a file dialog whose choice was made, answered a bit later
};

// The message and file dialogs on screen, in the toolkit's order.
std::vector<GtkWidget*> dialogs_on_screen() {
    std::vector<GtkWidget*> out;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next)
        if ((GTK_IS_MESSAGE_DIALOG(w->data) || GTK_IS_FILE_CHOOSER_DIALOG(w->data)) &&
            gtk_widget_get_visible(GTK_WIDGET(w->data)))
            out.push_back(GTK_WIDGET(w->data));
    g_list_free(windows);
    return out;
}

std::string title_of(GtkWidget* dialog) {
    const char* title = gtk_window_get_title(GTK_WINDOW(dialog));
    return title ? title : "";
}

gboolean respond_to_dialog(gpointer data) {
    auto* r = static_cast<Respond*>(data);
    GtkWidget* found = r->chooser;
    if (!found) {
        auto on_screen = dialogs_on_screen();
        // The last dialog in the toolkit's list is the one answered.
        found = on_screen.empty() ? nullptr : on_screen.back();
        if (found && GTK_IS_FILE_CHOOSER(found) && !r->path.empty()) {
            GtkFileChooser* chooser = GTK_FILE_CHOOSER(found);
            gchar* dir = g_path_get_dirname(r->path.c_str());
            gchar* base = g_path_get_basename(r->path.c_str());
            switch (gtk_file_chooser_get_action(chooser)) {
            case GTK_FILE_CHOOSER_ACTION_SAVE:
                gtk_file_chooser_set_current_folder(chooser, dir);
                gtk_file_chooser_set_current_name(chooser, base);
                break;
            case GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER:
                gtk_file_chooser_set_current_folder(chooser, r->path.c_str());
                break;
            default:
                gtk_file_chooser_select_filename(chooser, r->path.c_str());
                break;
            }
            g_free(dir);
            g_free(base);
            r->chooser = found;
            // From 190, the later ticks raise tries to 200 after about ten ticks of 50 ms, and the
            // chooser is then answered.
            r->tries = 190; // the chooser loads its folder: answer in about half a second
            return G_SOURCE_CONTINUE;
        }
    } else if (++r->tries < 200) {
        return G_SOURCE_CONTINUE;
    }
    if (found) {
        if (r->answered)
            r->answered(title_of(found));
        gtk_dialog_response(GTK_DIALOG(found), r->response);
    }
    // With no dialog found, polling goes on until tries reaches 201, so an answer can wait for a
    // dialog shown up to about 10 s later.
    if (found || ++r->tries > 200) {
        delete r;
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

} // namespace

// Titles of the visible message and file dialogs; an untitled one gives an empty string.
std::vector<std::string> visible_dialogs() {
    std::vector<std::string> titles;
    for (GtkWidget* d : dialogs_on_screen())
        titles.push_back(title_of(d));
    return titles;
}

bool popup_on_screen() {
    bool found = false;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) {
        GtkWindow* window = GTK_WINDOW(w->data);
        // Menus count as popups but tooltips do not, and only popups that are mapped count.
        if (gtk_window_get_window_type(window) == GTK_WINDOW_POPUP &&
            gtk_window_get_type_hint(window) != GDK_WINDOW_TYPE_HINT_TOOLTIP &&
            gtk_widget_get_mapped(GTK_WIDGET(window)))
            found = true;
    }
    g_list_free(windows);
    return found;
}

// Captures the root window at its full size, so popups and other programs' windows are included.
// Returns false if the capture or the PNG save fails.
bool write_screen(const std::string& path) {
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                                   gdk_window_get_height(root));
    if (!pixbuf)
        return false;
    bool ok = gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(pixbuf);
    return ok;
}

void answer_next_dialog(int response, std::string path,
                        std::function<void(const std::string& title)> answered) {
    // Polling starts with tries at zero and no chooser chosen.
    g_timeout_add(50, respond_to_dialog,
                  new Respond{response, std::move(path), std::move(answered)});
}

} // namespace vor::test
