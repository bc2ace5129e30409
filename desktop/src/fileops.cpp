#include "vorpane_desktop/fileops.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "vor_core/utf8.hpp"
#include "vor_syntax/limits.hpp"

namespace vorpane_desktop_lib {
namespace fileops {

std::string system_error_text(int error_number) {
    // strerrordesc_np gives the untranslated text whatever the locale is.
    const char* text = strerrordesc_np(error_number);
    std::string out = text ? text : "Unknown error " + std::to_string(error_number);
    return out + " (os error " + std::to_string(error_number) + ")";
}

std::string file_error(std::string_view path, int error_number) {
    return std::string(path) + ": " + system_error_text(error_number);
}

std::optional<std::string> refuse_nul(std::string_view path) {
    if (path.find('\0') == std::string_view::npos)
        return std::nullopt;
    return std::string(path) + ": a file path cannot hold a NUL byte";
}

Opened open_text(const std::string& path, std::string text) {
    Opened o;
    o.path = path;
    const vor_core::Language language = vor_core::language::from_path(path);
    o.language = std::string(vor_core::language::display_name(language));
    o.eol = std::string(vor_core::display_name(vor_core::detect_eol(text)));
    o.encoding = std::string(vor_core::display_name(vor_core::Encoding::Utf8));
    // The text as a document holds it, without building one: a long file's line index and a
    // second copy of its text would only be thrown away.
    o.text = text.find("\r\n") == std::string::npos ? std::move(text)
                                                    : vor_core::document::normalize_crlf(text);
    o.limited = !vor_syntax::limits::within_size_limits(o.text);
    o.plan = window_plan(language, o.text, {0, first_screen_lines});
    return o;
}

std::string encode_for_save(std::string_view text, std::string_view eol) {
    bool crlf = eol.size() == 4;
    if (crlf) {
        const char* want = "crlf";
        for (size_t i = 0; i < 4; ++i) {
            char c = eol[i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            if (c != want[i])
                crlf = false;
        }
    }
    if (!crlf)
        return std::string(text);
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

vor_core::render::RenderPlan rehighlight(const std::string& path, std::string_view text) {
    return plan_for(vor_core::document::Document::from_text(path, text));
}

} // namespace fileops

namespace {

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

bool write_all(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The file a save lands in: a symbolic link is written through to its final target.
std::string save_target(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                         &std::free);
        if (real)
            return real.get();
        // A dangling link: create the file it names.
        std::string current = path;
        for (int hops = 0; hops < 40; ++hops) {
            char buf[PATH_MAX];
            ssize_t n = ::readlink(current.c_str(), buf, sizeof buf - 1);
            if (n < 0)
                break;
            std::string link(buf, static_cast<size_t>(n));
            if (link.empty() || link[0] != '/') {
                size_t slash = current.rfind('/');
                link = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) +
                       link;
            }
            current = link;
            if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
                break;
        }
        return current;
    }
    return path;
}

std::string lower_for_sort(const std::string& name) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(name);
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

// Hidden temporary files of a save: "." + file name + ".vorpane-save-" + six random characters.
constexpr std::string_view temp_marker = ".vorpane-save-";
constexpr size_t temp_random = 6;

bool is_temp_of(std::string_view name, std::string_view base) {
    if (name.size() != 1 + base.size() + temp_marker.size() + temp_random || name[0] != '.' ||
        name.substr(1, base.size()) != base ||
        name.substr(1 + base.size(), temp_marker.size()) != temp_marker)
        return false;
    for (char c : name.substr(name.size() - temp_random))
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// Removes the temporary files that saves of `base` left behind when they were killed. A save
// holds an exclusive lock on its temporary file until it ends, so a file whose lock can be
// taken has no live writer.
void remove_stale_temps(const std::string& dir, std::string_view base) {
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return;
    struct DirCloser {
        void operator()(DIR* p) const { ::closedir(p); }
    };
    std::unique_ptr<DIR, DirCloser> guard(d);
    int dfd = ::dirfd(d);
    while (dirent* e = ::readdir(d)) {
        if (!is_temp_of(e->d_name, base))
            continue;
        Fd f(::openat(dfd, e->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        struct stat held;
        if (f.fd < 0 || ::fstat(f.fd, &held) != 0 || !S_ISREG(held.st_mode))
            continue;
        if (::flock(f.fd, LOCK_EX | LOCK_NB) != 0)
            continue; // a save is writing it
        struct stat named;
        if (::fstatat(dfd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            ::unlinkat(dfd, e->d_name, 0);
    }
}

// Creates and locks a fresh temporary file beside the target; -1 with errno set on failure.
int create_temp(const std::string& target_prefix, std::string& tmp_path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string tmpl = target_prefix + "XXXXXX";
        int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        // Another save may take it for a leftover in the moment before the lock: it holds the
        // lock then, or has removed the file already. Where the file system has no locks the
        // save goes on without one (and no other save removes the file).
        struct stat st;
        bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (!taken && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
            tmp_path = std::move(tmpl);
            return fd;
        }
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

// Writes the file itself, for a folder where no temporary file can be made. Room for the new
// content is reserved first, so that a full disk fails before the old content is touched.
vor::Result<vor::Unit> write_in_place(const std::string& path, const std::string& target,
                                      std::string_view bytes) {
    Fd f(::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
    if (f.fd < 0)
        return vor::err(fileops::file_error(path, errno));
    if (!bytes.empty() && ::fallocate(f.fd, 0, 0, static_cast<off_t>(bytes.size())) != 0 &&
        errno != EOPNOTSUPP)
        return vor::err(fileops::file_error(path, errno));
    if (!write_all(f.fd, bytes) || ::ftruncate(f.fd, static_cast<off_t>(bytes.size())) != 0 ||
        ::fsync(f.fd) != 0)
        return vor::err(fileops::file_error(path, errno));
    return vor::Unit{};
}

} // namespace

vor::Result<fileops::Opened> read_file(const std::string& path) {
    if (auto refused = fileops::refuse_nul(path))
        return vor::err(*refused);
    // Non-blocking open so that a FIFO cannot hang the editor; refused below anyway.
    Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (f.fd < 0)
        return vor::err(fileops::file_error(path, errno));
    struct stat st;
    if (::fstat(f.fd, &st) != 0)
        return vor::err(fileops::file_error(path, errno));
    if (S_ISDIR(st.st_mode))
        return vor::err(fileops::file_error(path, EISDIR));
    if (!S_ISREG(st.st_mode))
        return vor::err(path + ": not a regular file");
    int flags = ::fcntl(f.fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(f.fd, F_SETFL, flags & ~O_NONBLOCK);
    auto too_large = [&](std::uint64_t size) {
        return vor::err(path + ": too large to open (" +
                        std::to_string((size + (1 << 20) - 1) >> 20) + " MB, at most " +
                        std::to_string(max_open_bytes >> 20) + " MB)");
    };
    const auto file_size = static_cast<std::uint64_t>(st.st_size);
    if (file_size > max_open_bytes)
        return too_large(file_size);

    std::string bytes;
    if (st.st_size > 0)
        bytes.reserve(static_cast<size_t>(st.st_size));
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(f.fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return vor::err(fileops::file_error(path, errno));
        }
        if (n == 0)
            break;
        bytes.append(buf, static_cast<size_t>(n));
        if (bytes.size() > max_open_bytes)
            return too_large(bytes.size()); // it grew while read
    }
    if (vor_core::utf8::is_valid(bytes))
        return fileops::open_text(path, std::move(bytes));
    return fileops::open_text(path, vor_core::utf8::decode_lossy(bytes));
}

vor::Result<vor::Unit> write_file(const std::string& path, std::string_view text,
                                  std::string_view eol) {
    if (auto refused = fileops::refuse_nul(path))
        return vor::err(*refused);
    const std::string bytes = fileops::encode_for_save(text, eol);
    const std::string target = save_target(path);

    struct stat st;
    bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        return vor::err(fileops::file_error(path, EISDIR));
    if (exists && !S_ISREG(st.st_mode))
        return vor::err(path + ": not a regular file");
    // The rename below would replace a file the user may not write: ask the file itself.
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return vor::err(fileops::file_error(path, errno));

    size_t slash = target.rfind('/');
    std::string dir =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    remove_stale_temps(dir, base);

    std::string tmp_path;
    int fd =
        create_temp((slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) +
                        "." + base + std::string(temp_marker),
                    tmp_path);
    if (fd < 0 && errno == EACCES)
        return write_in_place(path, target, bytes);
    if (fd < 0)
        return vor::err(fileops::file_error(path, errno));
    Fd guard(fd);
    auto fail = [&](int error_number) {
        ::unlink(tmp_path.c_str());
        return vor::err(fileops::file_error(path, error_number));
    };

    mode_t mode;
    if (exists) {
        mode = st.st_mode & 07777;
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Keeping the owner needs privileges we may not have; the content matters more.
        }
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0)
        return fail(errno);
    if (!write_all(fd, bytes))
        return fail(errno);
    if (::fsync(fd) != 0)
        return fail(errno);
    if (::rename(tmp_path.c_str(), target.c_str()) != 0)
        return fail(errno);
    Fd dirfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirfd.fd >= 0)
        ::fsync(dirfd.fd);
    return vor::Unit{};
}

vor::Result<std::vector<DirEntry>> list_dir(const std::string& path) {
    if (auto refused = fileops::refuse_nul(path))
        return vor::err(*refused);
    DIR* d = ::opendir(path.c_str());
    if (!d)
        return vor::err(fileops::file_error(path, errno));
    struct DirCloser {
        void operator()(DIR* p) const { ::closedir(p); }
    };
    std::unique_ptr<DIR, DirCloser> guard(d);
    std::string prefix = path;
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';

    struct Keyed {
        std::string key;
        DirEntry entry;
    };
    std::vector<Keyed> kept;
    for (;;) {
        errno = 0;
        dirent* e = ::readdir(d);
        if (!e)
            break;
        std::string raw = e->d_name;
        if (raw == "." || raw == "..")
            continue;
        std::string name = vor_core::utf8::decode_lossy(raw);
        if (!name.empty() && name[0] == '.')
            continue;
        bool is_dir = false;
        if (e->d_type == DT_DIR) {
            is_dir = true;
        } else if (e->d_type == DT_UNKNOWN) {
            struct stat st;
            is_dir = ::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                     S_ISDIR(st.st_mode);
        }
        DirEntry entry{name, vor_core::utf8::decode_lossy(prefix + raw), is_dir};
        kept.push_back({lower_for_sort(name), std::move(entry)});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Keyed& a, const Keyed& b) {
        if (a.entry.is_dir != b.entry.is_dir)
            return a.entry.is_dir;
        return a.key < b.key;
    });
    std::vector<DirEntry> out;
    out.reserve(kept.size());
    for (auto& k : kept)
        out.push_back(std::move(k.entry));
    return out;
}

vor_core::render::RenderPlan rehighlight(const std::string& path, std::string_view text) {
    return fileops::rehighlight(path, text);
}

} // namespace vorpane_desktop_lib
