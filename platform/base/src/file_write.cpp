#include "vor/file_write.hpp"
#include "vor/unique_fd.hpp"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace vor::file {
namespace {

Err<int> failure(int error_number) {
    return Err<int>{error_number};
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::optional<Stamp> stamp_at(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return Stamp::of(st);
}

constexpr std::string_view temp_marker = ".vorpane-save-";
constexpr size_t temp_random = 6;

// Removes the temporary files that writes of `base` left behind when they were killed. A write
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
        vor::UniqueFd f(
            ::openat(dfd, e->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        struct stat held;
        if (f.fd < 0 || ::fstat(f.fd, &held) != 0 || !S_ISREG(held.st_mode))
            continue;
        if (::flock(f.fd, LOCK_EX | LOCK_NB) != 0)
            continue; // a write holds it
        struct stat named;
        if (::fstatat(dfd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            ::unlinkat(dfd, e->d_name, 0);
    }
}

// Creates and locks a fresh temporary file; -1 with errno set on failure.
int create_temp(const std::string& prefix, std::string& tmp_path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string tmpl = prefix + "XXXXXX";
        int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        // Another write may take it for a leftover in the moment before the lock: it holds the
        // lock then, or has removed the file already. Where the file system has no locks the
        // write goes on without one (and no other write removes the file).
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

// Gives every extended attribute of the file at `from` to the open file `to`; false when one
// cannot be read or given.
bool copy_xattrs(const std::string& from, int to) {
    ssize_t n = ::listxattr(from.c_str(), nullptr, 0);
    if (n < 0)
        return errno == ENOTSUP; // a file system without them: nothing to keep
    if (n == 0)
        return true;
    std::string names(static_cast<size_t>(n), '\0');
    n = ::listxattr(from.c_str(), names.data(), names.size());
    if (n < 0)
        return false;
    names.resize(static_cast<size_t>(n));
    for (size_t i = 0; i < names.size();) {
        const char* name = names.c_str() + i;
        size_t len = std::strlen(name);
        i += len + 1;
        if (len == 0)
            continue;
        ssize_t size = ::getxattr(from.c_str(), name, nullptr, 0);
        if (size < 0)
            return false;
        std::string value(static_cast<size_t>(size), '\0');
        size = ::getxattr(from.c_str(), name, value.data(), value.size());
        if (size < 0 || ::fsetxattr(to, name, value.data(), static_cast<size_t>(size), 0) != 0)
            return false;
    }
    return true;
}

// Rewrites the file itself: every name of it sees the new content, and it keeps its inode,
// owner and attributes. Room for the new content is reserved first, so that a full disk fails
// before the old content is touched.
Result<Written, int> write_in_place(const std::string& target, std::string_view bytes, bool exists,
                                    const WriteOptions& options) {
    vor::UniqueFd f(
        ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (exists ? 0 : O_CREAT), 0666));
    if (f.fd < 0)
        return failure(errno);
    struct stat st;
    if (::fstat(f.fd, &st) != 0)
        return failure(errno);
    if (options.before_commit &&
        !options.before_commit(exists ? std::optional(Stamp::of(st)) : std::nullopt)) {
        if (!exists)
            ::unlink(target.c_str());
        return failure(ECANCELED);
    }
    if (!bytes.empty() &&
        ::fallocate(f.fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size())) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        return failure(errno);
    if (!write_all(f.fd, bytes) || ::ftruncate(f.fd, static_cast<off_t>(bytes.size())) != 0 ||
        ::fsync(f.fd) != 0 || ::fstat(f.fd, &st) != 0)
        return failure(errno);
    return Written{Stamp::of(st), true};
}

} // namespace

Stamp Stamp::of(const struct stat& st) {
    return Stamp{st.st_dev, st.st_ino, st.st_size,
                 static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

std::string Stamp::text() const {
    return std::to_string(device) + ":" + std::to_string(inode) + ":" + std::to_string(size) + ":" +
           std::to_string(mtime_ns);
}

std::optional<Stamp> Stamp::parse(std::string_view text) {
    std::string_view parts[4];
    for (int i = 0; i < 4; ++i) {
        size_t colon = text.find(':');
        if ((i < 3) == (colon == std::string_view::npos))
            return std::nullopt;
        parts[i] = text.substr(0, colon);
        text = i < 3 ? text.substr(colon + 1) : std::string_view();
    }
    Stamp s;
    auto number = [](std::string_view part, auto& out) {
        auto r = std::from_chars(part.data(), part.data() + part.size(), out);
        return !part.empty() && r.ec == std::errc() && r.ptr == part.data() + part.size();
    };
    if (number(parts[0], s.device) && number(parts[1], s.inode) && number(parts[2], s.size) &&
        number(parts[3], s.mtime_ns))
        return s;
    return std::nullopt;
}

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

Result<std::string, int> resolve_links(const std::string& path) {
    std::string current = path;
    for (int links = 0;; ++links) {
        struct stat st;
        if (::lstat(current.c_str(), &st) != 0) {
            if (errno == ENOENT)
                return current; // a write creates it
            return failure(errno);
        }
        if (!S_ISLNK(st.st_mode))
            return current;
        if (links == 40)
            return failure(ELOOP);
        char buf[PATH_MAX];
        ssize_t n = ::readlink(current.c_str(), buf, sizeof buf);
        if (n < 0)
            return failure(errno);
        if (static_cast<size_t>(n) == sizeof buf)
            return failure(ENAMETOOLONG);
        std::string link(buf, static_cast<size_t>(n));
        if (link.empty())
            return failure(ENOENT);
        if (link[0] != '/') {
            size_t slash = current.rfind('/');
            link =
                (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + link;
        }
        current = std::move(link);
    }
}

Result<Written, int> replace_file(const std::string& target, std::string_view bytes,
                                  const WriteOptions& options) {
    struct stat st;
    bool exists = ::stat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT)
        return failure(errno);
    if (exists && S_ISDIR(st.st_mode))
        return failure(EISDIR);
    if (exists && !S_ISREG(st.st_mode))
        return failure(EINVAL);
    // The rename below would replace a file the user may not write: ask the file itself.
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return failure(errno);
    // A new file under one name would leave the other names with the old content.
    if (exists && st.st_nlink > 1)
        return write_in_place(target, bytes, exists, options);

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
    if (fd < 0 && errno == EACCES) // no file can be made in the folder
        return write_in_place(target, bytes, exists, options);
    if (fd < 0)
        return failure(errno);
    vor::UniqueFd guard(fd);
    auto fail = [&](int error_number) -> Result<Written, int> {
        ::unlink(tmp_path.c_str());
        return failure(error_number);
    };
    auto in_place_instead = [&]() -> Result<Written, int> {
        ::unlink(tmp_path.c_str());
        return write_in_place(target, bytes, exists, options);
    };

    mode_t mode;
    if (exists) {
        mode = st.st_mode & 07777;
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
            struct stat made;
            if (::fstat(fd, &made) != 0 || made.st_uid != st.st_uid || made.st_gid != st.st_gid)
                return in_place_instead(); // a new file would change the owner or group
        }
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0)
        return fail(errno);
    if (exists && !copy_xattrs(target, fd))
        return in_place_instead();
    if (!write_all(fd, bytes) || ::fsync(fd) != 0)
        return fail(errno);
    if (options.before_commit && !options.before_commit(stamp_at(target)))
        return fail(ECANCELED);
    if (::rename(tmp_path.c_str(), target.c_str()) != 0)
        return fail(errno);
    vor::UniqueFd dirfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirfd.fd >= 0)
        ::fsync(dirfd.fd);
    struct stat after;
    if (::fstat(fd, &after) != 0)
        return failure(errno);
    return Written{Stamp::of(after), false};
}

} // namespace vor::file
