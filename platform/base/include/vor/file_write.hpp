#pragma once
// The program's one way to replace a file's content: file saves and the settings file both use
// it. Errors are error numbers; callers word them (vor::os_error_text).
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include "vor/result.hpp"

namespace vor::file {

// The file a path names once its symbolic links are followed, so that a write updates the file
// a link points to and keeps the link itself. A path that is no link comes back unchanged; a
// link whose final target is missing gives the path of that target (a write creates it). A
// loop of links, or more than 40 in a row, fails with ELOOP; other failures to look at a link
// with the system's error number.
Result<std::string, int> resolve_links(const std::string& path);

// A file's identity and state as a save compares them: device, inode, size and modification
// time in nanoseconds.
struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long mtime_ns = 0;

    static Stamp of(const struct stat& st);
    bool same_file(const Stamp& other) const {
        return device == other.device && inode == other.inode;
    }
    bool operator==(const Stamp&) const = default;
    // "device:inode:size:seconds.nanoseconds", and back (nothing for any other text).
    std::string text() const;
    static std::optional<Stamp> parse(std::string_view text);
};

struct WriteOptions {
    // Called right before the new content takes the old one's place, with the state of the
    // file the write replaces (nothing when no file is there); false stops the write: nothing
    // changes and the write fails with ECANCELED.
    std::function<bool(const std::optional<Stamp>& now)> before_commit;
};

struct Written {
    Stamp stamp;           // the file as the write left it
    bool in_place = false; // the file itself was rewritten (it kept its inode)
};

// Replaces the whole content of the file at `target` (symbolic links already followed, see
// resolve_links) with `bytes`, or creates it. The file keeps its mode, owner, group and
// extended attributes (and with them ACLs and security labels).
//
// Normally the bytes go to a locked temporary file beside the target (".{name}.vorpane-save-"
// and six letters or digits), which is flushed to disk and renamed over the target: readers see
// the old content or the new, never a part, and a failure leaves the old file whole. Temporary
// files of earlier writes of the same file that were killed are removed first.
//
// The file itself is rewritten in place, after room for the new content is reserved, when
// renaming would lose something: the file has more than one name (hard links, which would keep
// the old content), or its owner, group or an extended attribute cannot be given to a new file;
// also when no file can be made in its folder (EACCES).
//
// A folder is refused with EISDIR, anything else that is not a regular file with EINVAL, a file
// the user may not write with the system's error.
Result<Written, int> replace_file(const std::string& target, std::string_view bytes,
                                  const WriteOptions& options = {});

// The temporary-file name pattern of replace_file, for tests: whether `name` is one made for a
// file named `base`.
bool is_temp_of(std::string_view name, std::string_view base);

} // namespace vor::file
