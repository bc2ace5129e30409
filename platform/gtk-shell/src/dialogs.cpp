// Native dialogs for the page: file choosers, messages, and the page's alert and confirm.
#include "shell_internal.hpp"

#include <memory>
#include <vector>

namespace vor::gtk_shell {

// Returns an empty string when the key is absent or not a string, so callers treat "" as not given
// (title, defaultPath, message).
std::string string_param(const Json& params, const char* key) {
    auto it = params.find(key);
    return it != params.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// True only for a present boolean true; a string "true" or the number 1 counts as false.
bool bool_param(const Json& params, const char* key) {
    auto it = params.find(key);
    return it != params.end() && it->is_boolean() && it->get<bool>();
}

namespace {

// Created per chooser by file_dialog and owned from then on by on_chooser_response, which deletes
// it.
struct PendingChooser {
    std::uint64_t cb;
    bool multiple;
};

// The call always settles as success: accept gives an array of paths when multiple, otherwise the
// first path (null if none), and cancel or close gives null instead of a rejection. The unref
// releases the native dialog created in file_dialog.
void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<PendingChooser> pending(static_cast<PendingChooser*>(data));
    Json answer = nullptr;
    if (response == GTK_RESPONSE_ACCEPT) {
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
        Json paths = Json::array();
        for (GSList* f = files; f; f = f->next) {
            paths.push_back(static_cast<const char*>(f->data));
            // Each GTK-allocated filename is freed once it has been copied into the JSON array.
            g_free(f->data);
        }
        g_slist_free(files);
        if (pending->multiple)
            answer = paths;
        else if (!paths.empty())
            answer = paths[0];
    }
    settle(pending->cb, true, answer);
    g_object_unref(dialog);
}

// {"filters": [{"name": N, "extensions": ["ts", ...]}]}: one filter each, "*" for any file.
void add_filters(GtkFileChooser* chooser, const Json& params) {
    auto filters = params.find("filters");
    if (filters == params.end() || !filters->is_array())
        return;
    for (const auto& f : *filters) {
        if (!f.is_object())
            continue;
        auto ext = f.find("extensions");
        if (ext == f.end() || !ext->is_array())
            continue;
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, string_param(f, "name").c_str());
        for (const auto& e : *ext) {
            if (!e.is_string())
                continue;
            std::string x = e.get<std::string>();
            // An extension "ts" becomes the pattern "*.ts"; "*" alone is kept as is, matching any
            // file.
            gtk_file_filter_add_pattern(filter, x == "*" ? "*" : ("*." + x).c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter); // takes the filter
    }
}

} // namespace

void file_dialog(std::uint64_t cb, const Json& params, bool save) {
    State& s = state();
    // Folder selection and multiple selection apply only to open dialogs; a save request ignores
    // both flags.
    bool directory = !save && bool_param(params, "directory");
    bool multiple = !save && bool_param(params, "multiple");
    GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                  : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                              : GTK_FILE_CHOOSER_ACTION_OPEN;
    std::string title = string_param(params, "title");
    if (title.empty())
        title = save ? "Save File" : directory ? "Open Folder" : "Open File";
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title.c_str(), GTK_WINDOW(s.window), action, save ? "_Save" : "_Open", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    std::string default_path = string_param(params, "defaultPath");
    // For "/home/u/a.txt" the folder "/home/u" is preselected only because the path is absolute
    // and that folder exists. A save dialog suggests the base name "a.txt" even for a relative
    // path, while an open dialog selects the file only for an absolute path.
    if (!default_path.empty()) {
        gchar* dir = g_path_get_dirname(default_path.c_str());
        gchar* base = g_path_get_basename(default_path.c_str());
        if (g_path_is_absolute(default_path.c_str()) && g_file_test(dir, G_FILE_TEST_IS_DIR))
            gtk_file_chooser_set_current_folder(chooser, dir);
        if (save)
            gtk_file_chooser_set_current_name(chooser, base);
        else if (g_path_is_absolute(default_path.c_str()))
            gtk_file_chooser_set_filename(chooser, default_path.c_str());
        g_free(dir);
        g_free(base);
    }
    if (save)
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    add_filters(chooser, params);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    // The dialog is not unreferenced here: it stays alive until on_chooser_response, which frees
    // both it and this record.
    auto* pending = new PendingChooser{cb, multiple};
    g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

namespace {

struct PendingMessage {
    std::uint64_t cb;
    std::vector<std::string> buttons;
};

// Response ids are button indices, so a negative response such as closing the dialog, or any id
// out of range, settles with null.
void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<PendingMessage> pending(static_cast<PendingMessage*>(data));
    Json answer = nullptr;
    if (response >= 0 && static_cast<size_t>(response) < pending->buttons.size())
        answer = pending->buttons[static_cast<size_t>(response)];
    settle(pending->cb, true, answer);
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Any other kind, including a missing one, is shown as information.
GtkMessageType message_type(std::string_view kind) {
    if (kind == "warning")
        return GTK_MESSAGE_WARNING;
    if (kind == "error")
        return GTK_MESSAGE_ERROR;
    return GTK_MESSAGE_INFO;
}

} // namespace

void message_dialog(std::uint64_t cb, const Json& params) {
    State& s = state();
    auto pending = std::make_unique<PendingMessage>();
    pending->cb = cb;
    auto buttons = params.find("buttons");
    if (buttons != params.end() && buttons->is_array())
        for (const auto& b : *buttons)
            if (b.is_string())
                pending->buttons.push_back(b.get<std::string>());
    // With no usable string buttons a single "OK" is added, so index 0 always exists for the
    // default response set below.
    if (pending->buttons.empty())
        pending->buttons.push_back("OK");
    // The message goes through "%s" so that percent signs in the page's text are not read as
    // format directives.
    GtkWidget* dialog = gtk_message_dialog_new(
        GTK_WINDOW(s.window), GTK_DIALOG_MODAL, message_type(string_param(params, "kind")),
        GTK_BUTTONS_NONE, "%s", string_param(params, "message").c_str());
    std::string title = string_param(params, "title");
    gtk_window_set_title(GTK_WINDOW(dialog),
                         title.empty() ? s.config->title.c_str() : title.c_str());
    // Each button's response id is its index, which on_message_response maps back to the button's
    // label.
    for (size_t i = 0; i < pending->buttons.size(); ++i)
        gtk_dialog_add_button(GTK_DIALOG(dialog), pending->buttons[i].c_str(),
                              static_cast<gint>(i));
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
    // Ownership of the record passes to the response handler, which frees it.
    g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), pending.release());
    gtk_widget_show(dialog);
}

namespace {

// The page's alert and confirm, as native dialogs.
struct PendingScriptDialog {
    WebKitScriptDialog* dialog;
};

// For confirm, OK means confirmed and Cancel or closing means not; close then unref balances the
// reference taken in on_script_dialog.
void on_script_dialog_response(GtkDialog* widget, gint response, gpointer data) {
    std::unique_ptr<PendingScriptDialog> pending(static_cast<PendingScriptDialog*>(data));
    if (webkit_script_dialog_get_dialog_type(pending->dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM)
        webkit_script_dialog_confirm_set_confirmed(pending->dialog, response == GTK_RESPONSE_OK);
    webkit_script_dialog_close(pending->dialog);
    webkit_script_dialog_unref(pending->dialog);
    gtk_widget_destroy(GTK_WIDGET(widget));
}

} // namespace

// Only alert and confirm are handled here; returning FALSE for other kinds leaves them to WebKit,
// and TRUE tells WebKit the dialog is being answered.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
    auto type = webkit_script_dialog_get_dialog_type(dialog);
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM)
        return FALSE;
    State& s = state();
    bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
    GtkWidget* widget = gtk_message_dialog_new(GTK_WINDOW(s.window), GTK_DIALOG_MODAL,
                                               confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                                               confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK,
                                               "%s", webkit_script_dialog_get_message(dialog));
    gtk_window_set_title(GTK_WINDOW(widget), s.config->title.c_str());
    // The reference keeps WebKit's dialog alive after this handler returns, because the answer
    // arrives later in on_script_dialog_response.
    webkit_script_dialog_ref(dialog);
    auto* pending = new PendingScriptDialog{dialog};
    g_signal_connect(widget, "response", G_CALLBACK(on_script_dialog_response), pending);
    gtk_widget_show(widget);
    return TRUE;
}

} // namespace vor::gtk_shell
