#pragma once
// Files for the front end: open as documents, save with a line-ending style, list a folder.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vor/result.hpp"
#include "vor_core/document.hpp"
#include "vorpane_desktop/records.hpp"

namespace vorpane_desktop_lib {

namespace fileops {
// The text with every "\r\n" turned into "\n", and the plan of its first screen.
Opened open_text(const std::string& path, std::string text);
// The text's bytes, with every "\n" written as "\r\n" when `eol` is "crlf" in any case.
std::string encode_for_save(std::string_view text, std::string_view eol);
// Every row, highlighted with the language's grammar when it has one, plain otherwise.
vor_core::render::RenderPlan plan_for(const vor_core::document::Document& doc);
// The rows of `window` of `text` only ("\n"-separated lines; the text is parsed whole but
// highlighted over those lines only), and none past the colour limit; `total_lines` counts the
// whole text as plan_for does.
vor_core::render::RenderPlan window_plan(vor_core::Language language, std::string_view text,
                                         vor_core::render::LineWindow window);
vor_core::render::RenderPlan rehighlight(const std::string& path, std::string_view text);

// "{path}: {system description} (os error N)"
std::string file_error(std::string_view path, int error_number);
// The system's description of an error number, independent of the process locale.
std::string system_error_text(int error_number);
// The error for a path that holds a NUL byte (the system would read it cut at the NUL), or
// nothing for a usable path.
std::optional<std::string> refuse_nul(std::string_view path);
} // namespace fileops

// Largest file that read_file opens: its text, plan and answer must fit the window's memory.
inline constexpr std::size_t max_open_bytes = std::size_t{128} << 20;

// A file larger than max_open_bytes gives "{path}: too large to open ({N} MB, at most 128 MB)".
vor::Result<fileops::Opened> read_file(const std::string& path);
// Replaces the file's content atomically through a locked temporary file beside it, so the old
// content stays whole when anything fails; temporary files that killed saves of the same file
// left behind are removed first. A file the user may not write is refused with the system's
// error. In a folder where no file can be made, a writable file is written in place.
vor::Result<vor::Unit> write_file(const std::string& path, std::string_view text,
                                  std::string_view eol);
vor::Result<std::vector<DirEntry>> list_dir(const std::string& path);
vor_core::render::RenderPlan rehighlight(const std::string& path, std::string_view text);

} // namespace vorpane_desktop_lib
