#include "vor_diag/lint_config.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "vor/process.hpp"
#include "vor_core/utf8.hpp"

namespace vor_diag {
namespace {

namespace fs = std::filesystem;
using vor::json::Json;

std::optional<fs::path> settings_path() {
    const char* home = std::getenv("HOME");
    if (!home)
        home = std::getenv("USERPROFILE");
    if (!home)
        return std::nullopt;
    return fs::path(home) / ".vorpane" / "settings.json";
}

// Byte length of the Unicode White_Space character that ends / starts `s`, or 0.
std::size_t white_space_at_end(std::string_view s) {
    if (s.empty())
        return 0;
    auto last = static_cast<unsigned char>(s.back());
    if (last == ' ' || (last >= 0x09 && last <= 0x0D))
        return 1;
    if (s.size() >= 2 && static_cast<unsigned char>(s[s.size() - 2]) == 0xC2 &&
        (last == 0x85 || last == 0xA0))
        return 2;
    if (s.size() < 3)
        return 0;
    auto b0 = static_cast<unsigned char>(s[s.size() - 3]);
    auto b1 = static_cast<unsigned char>(s[s.size() - 2]);
    if ((b0 == 0xE1 && b1 == 0x9A && last == 0x80) || (b0 == 0xE2 && b1 == 0x81 && last == 0x9F) ||
        (b0 == 0xE3 && b1 == 0x80 && last == 0x80))
        return 3;
    if (b0 == 0xE2 && b1 == 0x80 &&
        ((last >= 0x80 && last <= 0x8A) || last == 0xA8 || last == 0xA9 || last == 0xAF))
        return 3;
    return 0;
}

std::size_t white_space_at_start(std::string_view s) {
    if (s.empty())
        return 0;
    auto b0 = static_cast<unsigned char>(s[0]);
    std::size_t len = b0 < 0x80 ? 1 : b0 == 0xC2 ? 2 : (b0 >= 0xE1 && b0 <= 0xE3) ? 3 : 0;
    if (len == 0 || s.size() < len)
        return 0;
    return white_space_at_end(s.substr(0, len)) == len ? len : 0;
}

std::string_view trim(std::string_view s) {
    while (std::size_t n = white_space_at_start(s))
        s.remove_prefix(n);
    while (std::size_t n = white_space_at_end(s))
        s.remove_suffix(n);
    return s;
}

std::vector<std::string> usable_strings(const Json& lint, const char* key) {
    std::vector<std::string> out;
    auto it = lint.find(key);
    if (it == lint.end() || !it->is_array())
        return out;
    for (const Json& item : *it) {
        if (!item.is_string())
            continue;
        std::string_view t = trim(item.get_ref<const std::string&>());
        if (!t.empty())
            out.emplace_back(t);
    }
    return out;
}

struct FileText {
    std::optional<std::string> text; // none: could not be read
    int error_number = 0;            // why, when it could not
};

FileText read_file(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {std::nullopt, errno};
    std::string text;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int e = errno;
            ::close(fd);
            return {std::nullopt, e};
        }
        if (n == 0)
            break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return {std::move(text), 0};
}

// The file's JSON object, if its content is one.
std::optional<Json> object_in(const std::string& text) {
    if (!vor_core::utf8::is_valid(text))
        return std::nullopt;
    auto value = vor::json::parse(text);
    if (!value || !value->is_object())
        return std::nullopt;
    return std::move(value).value();
}

bool blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

vor::Err<std::string> os_error(int error_number) {
    return vor::err(vor::process::os_error_text(error_number));
}

// The file a path names, following symbolic links, so that a link is updated, not replaced.
fs::path link_target(fs::path path) {
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(path, ec))
            break;
        fs::path next = fs::read_symlink(path, ec);
        if (ec)
            break;
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return path;
}

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Writes `text` to a new file beside `target`, flushes it to disk and renames it over
// `target`: readers see the old content or the new, never a part.
vor::Result<vor::Unit> replace_file(const fs::path& target, std::string_view text) {
    static std::atomic<unsigned> counter{0};
    fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    struct stat old {};
    bool existed = ::stat(target.c_str(), &old) == 0;

    fs::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = dir / ("." + target.filename().string() + ".tmp-" + std::to_string(::getpid()) +
                      "-" + std::to_string(counter.fetch_add(1)));
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return os_error(errno);
    }
    if (fd < 0)
        return os_error(EEXIST);
    auto fail = [&](int e) -> vor::Result<vor::Unit> {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temp.c_str());
        return os_error(e);
    };
    if (existed && ::fchmod(fd, old.st_mode & 07777) != 0)
        return fail(errno);
    if (!write_all(fd, text))
        return fail(errno);
    if (::fsync(fd) != 0)
        return fail(errno);
    if (::close(fd) != 0) {
        fd = -1;
        return fail(errno);
    }
    fd = -1;
    if (::rename(temp.c_str(), target.c_str()) != 0)
        return fail(errno);
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return vor::Unit{};
}

} // namespace

Json lint_config_value() {
    auto path = settings_path();
    if (!path)
        return Json::object();
    FileText file = read_file(*path);
    if (!file.text)
        return Json::object();
    auto root = object_in(*file.text);
    if (!root)
        return Json::object();
    auto it = root->find("lint");
    if (it == root->end())
        return Json::object();
    return *it;
}

vor::Result<vor::Unit> save_lint_config(const Json& cfg) {
    auto path = settings_path();
    if (!path)
        return vor::err("no home directory");

    std::error_code ec;
    if (path->has_parent_path()) {
        fs::create_directories(path->parent_path(), ec);
        if (ec)
            return os_error(ec.value());
    }

    fs::path target = link_target(*path);
    Json root = Json::object();
    FileText file = read_file(target);
    if (file.text) {
        if (!blank(*file.text)) {
            auto existing = object_in(*file.text);
            if (!existing)
                return vor::err("settings file is not a JSON object; not saved");
            root = std::move(*existing);
        }
    } else if (file.error_number != ENOENT) {
        // Content that cannot be read cannot be kept: refuse rather than overwrite it.
        return os_error(file.error_number);
    }

    root["lint"] = cfg; // replaces in place, or appends as the last member
    return replace_file(target, vor::json::write_pretty(root));
}

LintConfig LintConfig::load() {
    return from_value(lint_config_value());
}

LintConfig LintConfig::from_value(const Json& lint) {
    LintConfig config;
    if (!lint.is_object())
        return config;
    auto it = lint.find("lineLength");
    if (it != lint.end()) {
        std::optional<std::uint64_t> n;
        if (it->is_number_unsigned())
            n = it->get<std::uint64_t>();
        else if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
            n = static_cast<std::uint64_t>(it->get<std::int64_t>());
        if (n)
            config.line_length = std::clamp<std::uint64_t>(*n, 40, 500);
    }
    config.disabled = usable_strings(lint, "disabled");
    config.style_off_langs = usable_strings(lint, "styleOffLangs");
    return config;
}

bool LintConfig::suppresses(std::string_view message) const {
    std::string_view code = message.substr(0, message.find(':'));
    if (code.empty())
        return false;
    for (char c : code) {
        bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alnum)
            return false;
    }
    return std::any_of(disabled.begin(), disabled.end(), [&](const std::string& entry) {
        return code.substr(0, entry.size()) == entry;
    });
}

} // namespace vor_diag
