#include "vor_diag/lint_config.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "vor_core/utf8.hpp"

namespace vor_diag {
namespace {

namespace fs = std::filesystem;
using vor::json::Json;

std::optional<fs::path> settings_path() {
    const char* home = std::getenv("HOME");
    if (!home) home = std::getenv("USERPROFILE");
    if (!home) return std::nullopt;
    return fs::path(home) / ".vorpane" / "settings.json";
}

std::optional<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return std::string(s);
}

std::vector<std::string> string_list(const Json& lint, const char* key) {
    std::vector<std::string> out;
    auto it = lint.find(key);
    if (it == lint.end() || !it->is_array()) return out;
    for (const auto& e : *it) {
        if (!e.is_string()) continue;
        std::string t = trim(e.get<std::string>());
        if (!t.empty()) out.push_back(std::move(t));
    }
    return out;
}

} // namespace

Json lint_config_value() {
    auto path = settings_path();
    if (!path) return Json::object();
    auto text = read_file(*path);
    if (!text || !vor_core::utf8::is_valid(*text)) return Json::object();
    auto value = vor::json::parse(*text);
    if (!value || !value->is_object()) return Json::object();
    auto it = value->find("lint");
    if (it == value->end()) return Json::object();
    return *it;
}

vor::Result<vor::Unit> save_lint_config(const Json& cfg) {
    auto path = settings_path();
    if (!path) return vor::err("no home directory");
    std::error_code ec;
    fs::create_directories(path->parent_path(), ec);
    if (ec) return vor::err(ec.message());
    Json root = Json::object();
    if (auto text = read_file(*path)) {
        if (text->find_first_not_of(" \t\r\n") != std::string::npos) {
            auto value = vor::json::parse(*text);
            if (!value || !value->is_object())
                return vor::err("the settings file does not hold a JSON object; not overwritten");
            root = std::move(*value);
        }
    }
    root["lint"] = cfg;
    std::ofstream out(*path, std::ios::binary | std::ios::trunc);
    out << vor::json::write_pretty(root);
    if (!out) return vor::err("cannot write " + path->string());
    return vor::Unit{};
}

LintConfig LintConfig::load() {
    LintConfig c;
    Json lint = lint_config_value();
    if (!lint.is_object()) return c;
    auto it = lint.find("lineLength");
    if (it != lint.end()) {
        if (it->is_number_unsigned()) {
            c.line_length = std::clamp<std::uint64_t>(it->get<std::uint64_t>(), 40, 500);
        } else if (it->is_number_integer() && it->get<std::int64_t>() >= 0) {
            c.line_length = std::clamp<std::uint64_t>(it->get<std::int64_t>(), 40, 500);
        }
    }
    c.disabled = string_list(lint, "disabled");
    c.style_off_langs = string_list(lint, "styleOffLangs");
    return c;
}

bool LintConfig::suppresses(std::string_view message) const {
    std::string_view code = message.substr(0, message.find(':'));
    if (code.empty()) return false;
    for (char ch : code)
        if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'))) return false;
    for (const auto& entry : disabled)
        if (code.substr(0, entry.size()) == entry && code.size() >= entry.size()) return true;
    return false;
}

} // namespace vor_diag
