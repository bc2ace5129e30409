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

namespace vor::desktop {

namespace fileops {
// The text with every "\r\n" turned into "\n", and the plan of its first screen.
Opened open_text(const std::string& path, std::string text);
// The text's bytes, with every "\n" written as "\r\n" when `eol` is "crlf" in any case.
std::string encode_for_save(std::string_view text, std::string_view eol);
// Every row, highlighted with the language's grammar when it has one, plain otherwise.
vor::core::render::RenderPlan plan_for(const vor::core::document::Document& doc);
// The rows of `window` of `text` only ("\n"-separated lines; the text is parsed whole but
// highlighted over those lines only), and none past the colour limit; `total_lines` counts the
// whole text as plan_for does.
vor::core::render::RenderPlan window_plan(vor::core::Language language, std::string_view text,
                                          vor::core::render::LineWindow window);

// "{path}: {system description} (os error N)" (vor::os_error_text)
std::string file_error(std::string_view path, int error_number);
// The error for a path that holds a NUL byte (the system would read it cut at the NUL), or
// nothing for a usable path.
std::optional<std::string> refuse_nul(std::string_view path);
} // namespace fileops

// Largest file that read_file opens: its text, plan and answer must fit the window's memory.
inline constexpr std::size_t max_open_bytes = std::size_t{128} << 20;

// A file larger than max_open_bytes gives "{path}: too large to open ({N} MB, at most 128 MB)".
// A file that is not valid UTF-8 is decoded with replacement characters and answered with
// `exact` false and `read_only` "notUtf8", or "binary" when its first 8 KiB hold a NUL byte.
// The file's stamp is kept for write_file's check.
vor::Result<fileops::Opened> read_file(const std::string& path);
// What write_file did when it did not fail.
struct WriteOutcome {
    // Set when nothing was written because the file changed on disk: the stamp of the file as it
    // is now (vor::file::Stamp::text), which the caller passes back as `overwrite` once the
    // user agreed to write over it.
    std::optional<std::string> changed_on_disk;
};

// Writes the text with the line-ending style as the file's whole content, through the
// program's one file writer (vor::file::replace_file): atomically through a temporary file, in
// place for a file with more than one name or attributes a new file cannot keep. A symbolic
// link is written through (a loop of links fails with the system's error and changes nothing).
//
// Changed on disk: the back end keeps, per path, the stamp (device, inode, size, modification
// time) of the file as it last read or wrote it. When the file at the path no longer has that
// stamp, nothing is written and the answer names the file's stamp now; `overwrite` holding that
// stamp lets the write go on (over that state only). The check is made again right before the
// new content takes the old one's place. A file deleted on disk, or one this back end never
// read or wrote, is written without a check.
//
// A file that read_file opened as not UTF-8 (read-only) is refused while it is still as read:
// "{path}: not UTF-8, opened read-only; not written over" ("binary" for a binary file).
vor::Result<WriteOutcome> write_file(const std::string& path, std::string_view text,
                                     std::string_view eol,
                                     const std::optional<std::string>& overwrite = std::nullopt);
vor::Result<std::vector<DirEntry>> list_dir(const std::string& path);

} // namespace vor::desktop
