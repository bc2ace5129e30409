// The window's icons, from the embedded PNG files.
#include "shell_internal.hpp"

namespace vor::gtk_shell {

// Only ".png" entries are tried, and those that fail to decompress or decode are skipped. Each
// kept pixbuf is referenced into the list; the window takes the list, and the list's references
// are then dropped. Null icons, or no decodable PNG, leave the window's icon untouched.
void set_icons(GtkWindow* window, const AssetTable* icons) {
    if (!icons)
        return;
    GList* list = nullptr;
    for (const auto& asset : icons->entries) {
        if (!asset.path.ends_with(".png"))
            continue;
        auto raw = decompress(asset);
        if (!raw)
            continue;
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
        if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(raw->data()),
                                    raw->size(), nullptr) &&
            gdk_pixbuf_loader_close(loader, nullptr)) {
            if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader))
                list = g_list_append(list, g_object_ref(pixbuf));
        } else {
            // The loader is closed on the failure path as well, before it is released.
            gdk_pixbuf_loader_close(loader, nullptr);
        }
        g_object_unref(loader);
    }
    if (list) {
        gtk_window_set_icon_list(window, list);
        g_list_free_full(list, g_object_unref);
    }
}

} // namespace vor::gtk_shell
