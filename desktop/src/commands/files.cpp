/*
 * Thin command wrappers that turn the desktop file operations and highlighting plans into JSON
 * answers. Each one forwards its arguments to the matching vor::desktop or fileops function and
 * turns a failed result into an error answer carrying that result's message.
 */
#include "vorpane_desktop/commands.hpp"
#include "vorpane_desktop/fileops.hpp"

namespace vor::desktop::commands {

Answer read_file(const std::string& path) {
    auto opened = vor::desktop::read_file(path);
    if (!opened)
        return vor::err(opened.error());
    return fileops::to_json(std::move(*opened));
}

Answer write_file(const std::string& path, const std::string& text, const std::string& eol,
                  const std::optional<std::string>& overwrite) {
    auto written = vor::desktop::write_file(path, text, eol, overwrite);
    if (!written)
        return vor::err(written.error());
    // A plain save answers null. A save refused because the file on disk is no longer in the known
    // or agreed state answers changedOnDisk with the disk stamp's text, which can be sent back as
    // overwrite.
    if (!written->changed_on_disk)
        return Json(nullptr);
    Json changed = Json::object();
    vor::json::append_member(changed, "changedOnDisk", true);
    vor::json::append_member(changed, "stamp", *written->changed_on_disk);
    return changed;
}

Answer list_dir(const std::string& path) {
    auto entries = vor::desktop::list_dir(path);
    if (!entries)
        return vor::err(entries.error());
    return to_json(*entries);
}

Answer rehighlight(const std::string& path, const std::string& text,
                   std::optional<vor::core::render::LineWindow> window) {
    // With a window only those lines are planned, from the path's language; without one a whole
    // Document is built from the text.
    if (window)
        return vor::core::render::to_json(
            fileops::window_plan(vor::core::language::from_path(path), text, *window));
    return vor::core::render::to_json(
        fileops::plan_for(vor::core::document::Document::from_text(path, text)));
}

} // namespace vor::desktop::commands
