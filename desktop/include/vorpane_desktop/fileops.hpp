#pragma once
// Files for the front end: open as documents, save with a line-ending style, list a folder.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "vor/result.hpp"
#include "vor_core/document.hpp"
#include "vorpane_desktop/records.hpp"

namespace vorpane_desktop_lib {

namespace fileops {
Opened open_text(const std::string& path, std::string_view text);
// The text's bytes, with every "\n" written as "\r\n" when `eol` is "crlf" in any case.
std::string encode_for_save(std::string_view text, std::string_view eol);
vor_core::render::RenderPlan plan_for(const vor_core::document::Document& doc);
vor_core::render::RenderPlan rehighlight(const std::string& path, std::string_view text);

// "{path}: {system description} (os error N)"
std::string file_error(std::string_view path, int error_number);
// The system's description of an error number, independent of the process locale.
std::string system_error_text(int error_number);
} // namespace fileops

// Largest file that read_file opens: its text, plan and answer must fit the window's memory.
inline constexpr std::size_t max_open_bytes = std::size_t{128} << 20;

// A file larger than max_open_bytes gives "{path}: too large to open ({N} MB, at most 128 MB)".
vor::Result<fileops::Opened> read_file(const std::string& path);
// Replaces the file's content atomically: the old content stays whole when anything fails.
vor::Result<vor::Unit> write_file(const std::string& path, std::string_view text,
                                  std::string_view eol);
vor::Result<std::vector<DirEntry>> list_dir(const std::string& path);
vor_core::render::RenderPlan rehighlight(const std::string& path, std::string_view text);

} // namespace vorpane_desktop_lib
