// Drag and drop: the web view keeps its own handling (the page sees HTML drag events; a drop
// that would load the file as a page is refused by the navigation policy); the shell adds the
// dropped paths as window events.
#include "shell_internal.hpp"

namespace vor::gtk_shell {

namespace {

Json drag_payload(std::string_view type) {
    State& s = state();
    Json j = Json::object();
    vor::json::append_member(j, "type", type);
    if (type == "leave")
        return j;
    if (type != "over") {
        Json paths = Json::array();
        for (const auto& p : s.drag_paths)
            paths.push_back(p);
        vor::json::append_member(j, "paths", std::move(paths));
    }
    Json pos = Json::object();
    vor::json::append_member(pos, "x", s.drag_x);
    vor::json::append_member(pos, "y", s.drag_y);
    vor::json::append_member(j, "position", std::move(pos));
    return j;
}

} // namespace

void on_drag_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint,
                  gpointer) {
    State& s = state();
    gchar** uris = gtk_selection_data_get_uris(data);
    if (!uris)
        return;
    std::vector<std::string> paths;
    for (gchar** u = uris; *u; ++u) {
        gchar* path = g_filename_from_uri(*u, nullptr, nullptr);
        if (path)
            paths.push_back(path);
        g_free(path);
    }
    g_strfreev(uris);
    if (paths.empty())
        return;
    s.drag_paths = std::move(paths);
    if (!s.drag_entered) {
        s.drag_entered = true;
        s.drag_dropped = false;
        window_event("dragDrop", drag_payload("enter"));
    }
}

gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer) {
    // The position is kept from the first motion on; "over" starts once the paths are known.
    State& s = state();
    bool moved = x != s.drag_x || y != s.drag_y;
    s.drag_x = x;
    s.drag_y = y;
    if (s.drag_entered && moved)
        window_event("dragDrop", drag_payload("over"));
    return FALSE;
}

namespace {

gboolean drag_leave_later(gpointer) {
    State& s = state();
    if (s.drag_entered && !s.drag_dropped)
        window_event("dragDrop", drag_payload("leave"));
    s.drag_entered = false;
    s.drag_dropped = false;
    return G_SOURCE_REMOVE;
}

} // namespace

// GTK sends "drag-leave" just before "drag-drop": decide once both had their turn.
void on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer) {
    g_idle_add(drag_leave_later, nullptr);
}

gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer) {
    State& s = state();
    if (s.drag_entered && !s.drag_dropped) {
        s.drag_dropped = true;
        s.drag_x = x;
        s.drag_y = y;
        window_event("dragDrop", drag_payload("drop"));
    }
    return FALSE;
}

} // namespace vor::gtk_shell
