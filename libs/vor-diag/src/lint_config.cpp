/*
 * Reads and writes the "lint" member of settings.json in the .vorpane folder under the user's home
 * directory, and turns that member into a LintConfig. Loading never fails: a missing home, an
 * unreadable file, invalid UTF-8, non-object JSON or an absent member all give an empty object,
 * which from_value turns into a default LintConfig. Saving keeps every other member of the file
 * and refuses to write when the file can't be read or isn't a JSON object.
 */
#include "vor_diag/lint_config.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "vor/file_write.hpp"
#include "vor/os_error.hpp"
#include "vor_core/utf8.hpp"

namespace vor::diag {
namespace {

namespace fs = std::filesystem;
using vor::json::Json;

// HOME is tried before USERPROFILE; with neither set, loading falls back to defaults and saving
// fails.
std::optional<fs::path> settings_path() {
    const char* home = std::getenv("HOME");
    if (!home)
        home = std::getenv("USERPROFILE");
    if (!home)
        return std::nullopt;
    return fs::path(home) / ".vorpane" / "settings.json";
}

// Non-string items are skipped and each string is trimmed, with those left empty dropped; a
// missing key or a non-array value gives an empty list.
std::vector<std::string> usable_strings(const Json& lint, const char* key) {
    std::vector<std::string> out;
    auto it = lint.find(key);
    if (it == lint.end() || !it->is_array())
        return out;
    for (const Json& item : *it) {
        if (!item.is_string())
            continue;
        std::string_view t = vor::core::utf8::trim_white_space(item.get_ref<const std::string&>());
        if (!t.empty())
            out.emplace_back(t);
    }
    return out;
}

struct FileText {
    std::optional<std::string> text; // none: could not be read
    int error_number = 0;            // why, when it could not
};

// Reads the whole file through a 64 KiB buffer and retries reads cut short by a signal (EINTR).
// errno is copied before close so that close can't change the reported reason.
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
    // Checked before parsing, so text that isn't valid UTF-8 counts as no object.
    if (!vor::core::utf8::is_valid(text))
        return std::nullopt;
    auto value = vor::json::parse(text);
    if (!value || !value->is_object())
        return std::nullopt;
    return std::move(value).value();
}

// Only space, tab, LF and CR count, and an empty text is blank too.
bool blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

vor::Err<std::string> os_error(int error_number) {
    return vor::err(vor::os_error_text(error_number));
}

} // namespace

// The member is returned whatever its type; from_value ignores anything that isn't an object.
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

    // A link is updated, not replaced: the file it points to is read and written.
    auto resolved = vor::file::resolve_links(path->string());
    if (!resolved)
        return os_error(resolved.error());
    fs::path target = *resolved;
    Json root = Json::object();
    // The resolved target is read, so the members kept are those of the file that gets rewritten.
    FileText file = read_file(target);
    if (file.text) {
        // A blank file is handled like a missing one: root stays an empty object.
        if (!blank(*file.text)) {
            auto existing = object_in(*file.text);
            // Content that isn't a JSON object is left on disk untouched rather than replaced.
            if (!existing)
                return vor::err("settings file is not a JSON object; not saved");
            root = std::move(*existing);
        }
    } else if (file.error_number != ENOENT) {
        // Content that cannot be read cannot be kept: refuse rather than overwrite it.
        return os_error(file.error_number);
    }

    root["lint"] = cfg; // replaces in place, or appends as the last member
    auto written = vor::file::replace_file(target, vor::json::write_pretty(root));
    if (!written)
        return os_error(written.error());
    return vor::Unit{};
}

LintConfig LintConfig::load() {
    return from_value(lint_config_value());
}

LintConfig LintConfig::from_value(const Json& lint) {
    LintConfig config;
    if (!lint.is_object())
        return config;
    // Unsigned and non-negative signed integers are accepted, while negatives, floats and other
    // types leave line_length unset. Values are clamped to 40..500: 30 gives 40, 1000 gives 500,
    // and 120 stays 120.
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

// The code is the text before the first ':' (the whole message when there is none) and must be
// non-empty ASCII letters and digits. It is suppressed when any disabled entry is a prefix of it.
// For "E501: line too long" the code is "E501", which "E5" and "E501" match but "E5011" does not;
// "unused x" holds a space and is never suppressed.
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

} // namespace vor::diag
