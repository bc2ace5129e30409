#include "vorpane_desktop/fileops.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "vor/file_write.hpp"
#include "vor/os_error.hpp"
#include "vor/unique_fd.hpp"
#include "vor_core/utf8.hpp"
#include "vor_syntax/limits.hpp"

namespace vor::desktop {
namespace fileops {

std::string file_error(std::string_view path, int error_number) {
    return std::string(path) + ": " + vor::os_error_text(error_number);
}

std::optional<std::string> refuse_nul(std::string_view path) {
    if (path.find('\0') == std::string_view::npos)
        return std::nullopt;
    return std::string(path) + ": a file path cannot hold a NUL byte";
}

namespace {

// How many "\n" a text holds, and how many of them end a "\r\n": its line-ending style, whether
// it round-trips and whether it needs normalising, from one pass over its bytes.
struct LineEnds {
    std::size_t lf = 0;
    std::size_t crlf = 0;

    static LineEnds of(std::string_view text) {
        LineEnds e;
        const char* begin = text.data();
        const char* end = begin + text.size();
        for (const char* p = begin; p < end;) {
            const auto* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
            if (!nl)
                break;
            ++e.lf;
            if (nl > begin && nl[-1] == '\r')
                ++e.crlf;
            p = nl + 1;
        }
        return e;
    }
    // As vor::core::detect_eol decides.
    vor::core::Eol eol() const {
        return lf - crlf < crlf ? vor::core::Eol::Crlf : vor::core::Eol::Lf;
    }
    // Whether writing the normalised text back with eol() gives these bytes again.
    bool round_trips() const { return eol() == vor::core::Eol::Crlf ? crlf == lf : crlf == 0; }
};

Opened open_counted(const std::string& path, std::string text, LineEnds ends) {
    Opened o;
    o.path = path;
    const vor::core::Language language = vor::core::language::from_path(path);
    o.language = std::string(vor::core::language::display_name(language));
    o.eol = std::string(vor::core::display_name(ends.eol()));
    o.encoding = std::string(vor::core::display_name(vor::core::Encoding::Utf8));
    // The text as a document holds it, without building one: a long file's line index and a
    // second copy of its text would only be thrown away.
    o.text = ends.crlf == 0 ? std::move(text) : vor::core::document::normalize_crlf(text);
    o.limited = !vor::syntax::limits::within_size_limits(o.text);
    o.plan = window_plan(language, o.text, {0, first_screen_lines});
    return o;
}

} // namespace

Opened open_text(const std::string& path, std::string text) {
    const LineEnds ends = LineEnds::of(text);
    return open_counted(path, std::move(text), ends);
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

} // namespace fileops

namespace {

// What the back end knows of a file it read or wrote, per path as the page gave it.
struct Record {
    vor::file::Stamp stamp;
    std::string read_only; // as in Opened: empty, "notUtf8" or "binary"
};

std::mutex records_mutex;
std::map<std::string, Record>& records() {
    static std::map<std::string, Record> table;
    return table;
}

void remember(const std::string& path, const vor::file::Stamp& stamp, std::string read_only) {
    std::lock_guard lock(records_mutex);
    records()[path] = Record{stamp, std::move(read_only)};
}

std::optional<Record> recorded(const std::string& path) {
    std::lock_guard lock(records_mutex);
    auto it = records().find(path);
    if (it == records().end())
        return std::nullopt;
    return it->second;
}

// Why the file with this stamp must not be written over: it was opened read-only and has not
// changed since (under any of its names); empty when it may be.
std::string read_only_reason(const vor::file::Stamp& now) {
    std::lock_guard lock(records_mutex);
    for (const auto& [path, record] : records())
        if (!record.read_only.empty() && record.stamp == now)
            return record.read_only;
    return {};
}

// Whether a save may write over the file on disk (`now`, nothing when there is none): a file
// deleted on disk, or one nothing is known of, may be; otherwise it must be in the state this
// back end last read or wrote, or the state the user agreed to overwrite.
bool may_overwrite(const std::optional<Record>& known,
                   const std::optional<vor::file::Stamp>& agreed,
                   const std::optional<vor::file::Stamp>& now) {
    if (!now || (!known && !agreed))
        return true;
    return (known && known->stamp == *now) || (agreed && *agreed == *now);
}

std::string lower_for_sort(const std::string& name) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(name);
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

} // namespace

vor::Result<fileops::Opened> read_file(const std::string& path) {
    if (auto refused = fileops::refuse_nul(path))
        return vor::err(*refused);
    // Non-blocking open so that a FIFO cannot hang the editor; refused below anyway.
    vor::UniqueFd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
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

    // Read straight into the text; a byte of room past the size shows a file that grew.
    std::string bytes(static_cast<size_t>(file_size) + 1, '\0');
    size_t got = 0;
    for (;;) {
        if (got == bytes.size())
            bytes.resize(bytes.size() + (std::size_t{1} << 16));
        ssize_t n = ::read(f.fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return vor::err(fileops::file_error(path, errno));
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
        if (got > max_open_bytes)
            return too_large(got); // it grew while read
    }
    bytes.resize(got);
    const auto stamp = vor::file::Stamp::of(st);
    // Decoding with replacement characters keeps every ASCII byte, so the line ends counted
    // here are the text's too.
    const auto ends = fileops::LineEnds::of(bytes);
    if (vor::core::utf8::is_valid(bytes)) {
        auto opened = fileops::open_counted(path, std::move(bytes), ends);
        opened.exact = ends.round_trips();
        remember(path, stamp, {});
        return opened;
    }
    // Not UTF-8: shown with replacement characters, never written over (the text is not the
    // file). Binary when a NUL byte comes early, as in a picture or a program.
    const bool binary =
        std::string_view(bytes).substr(0, 8192).find('\0') != std::string_view::npos;
    auto opened = fileops::open_counted(path, vor::core::utf8::decode_lossy(bytes), ends);
    opened.exact = false;
    opened.read_only = binary ? "binary" : "notUtf8";
    remember(path, stamp, opened.read_only);
    return opened;
}

vor::Result<WriteOutcome> write_file(const std::string& path, std::string_view text,
                                     std::string_view eol,
                                     const std::optional<std::string>& overwrite) {
    if (auto refused = fileops::refuse_nul(path))
        return vor::err(*refused);
    // A symbolic link is written through to its final target; a loop fails here.
    auto resolved = vor::file::resolve_links(path);
    if (!resolved)
        return vor::err(fileops::file_error(path, resolved.error()));
    const std::string& target = *resolved;

    struct stat st;
    std::optional<vor::file::Stamp> now;
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return vor::err(fileops::file_error(path, EISDIR));
        if (!S_ISREG(st.st_mode))
            return vor::err(path + ": not a regular file");
        now = vor::file::Stamp::of(st);
    }
    const auto known = recorded(path);
    const auto agreed = overwrite ? vor::file::Stamp::parse(*overwrite) : std::nullopt;
    if (!may_overwrite(known, agreed, now))
        return WriteOutcome{now->text()};
    if (now) {
        std::string why = read_only_reason(*now);
        if (!why.empty())
            return vor::err(path + ": " + (why == "binary" ? "binary" : "not UTF-8") +
                            ", opened read-only; not written over");
    }

    // The same check right before the new content takes the old one's place.
    std::optional<vor::file::Stamp> moved;
    vor::file::WriteOptions options{[&](const std::optional<vor::file::Stamp>& at) {
        if (may_overwrite(known, agreed, at))
            return true;
        moved = at;
        return false;
    }};
    auto written = vor::file::replace_file(target, fileops::encode_for_save(text, eol), options);
    if (!written) {
        if (moved)
            return WriteOutcome{moved->text()};
        return vor::err(fileops::file_error(path, written.error()));
    }
    remember(path, written->stamp, {});
    return WriteOutcome{};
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
        std::string name = vor::core::utf8::decode_lossy(raw);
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
        DirEntry entry{name, vor::core::utf8::decode_lossy(prefix + raw), is_dir};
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

} // namespace vor::desktop
