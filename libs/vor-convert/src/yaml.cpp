// YAML reading (one document, YAML 1.2 core schema, aliases expanded under limits) and a block
// writer whose strings always read back as the same strings.
#include <charconv>
#include <cmath>
#include <sstream>
#include <unordered_map>
#include <vector>

#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include "detail.hpp"

namespace vor_convert::detail {
namespace {

// ---------------------------------------------------------------------------------------------
// Reading

struct Event {
    enum Kind { Null, Scalar, Alias, SeqStart, SeqEnd, MapStart, MapEnd } kind;
    YAML::Mark mark;
    YAML::anchor_t anchor = 0;
    std::string tag;
    std::string value;
};

// Records the events of one document.
class Recorder : public YAML::EventHandler {
  public:
    explicit Recorder(std::vector<Event>& events) : events_(events) {}
    void OnDocumentStart(const YAML::Mark&) override {}
    void OnDocumentEnd() override {}
    void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
        events_.push_back({Event::Null, mark, anchor, {}, {}});
    }
    void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
        events_.push_back({Event::Alias, mark, anchor, {}, {}});
    }
    void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                  const std::string& value) override {
        events_.push_back({Event::Scalar, mark, anchor, tag, value});
    }
    void OnSequenceStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                         YAML::EmitterStyle::value) override {
        events_.push_back({Event::SeqStart, mark, anchor, tag, {}});
    }
    void OnSequenceEnd() override { events_.push_back({Event::SeqEnd, {}, 0, {}, {}}); }
    void OnMapStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                    YAML::EmitterStyle::value) override {
        events_.push_back({Event::MapStart, mark, anchor, tag, {}});
    }
    void OnMapEnd() override { events_.push_back({Event::MapEnd, {}, 0, {}, {}}); }

  private:
    std::vector<Event>& events_;
};

// Ignores a document (used only to learn that there is one).
class Ignorer : public YAML::EventHandler {
  public:
    void OnDocumentStart(const YAML::Mark&) override {}
    void OnDocumentEnd() override {}
    void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
    void OnAlias(const YAML::Mark&, YAML::anchor_t) override {}
    void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t,
                  const std::string&) override {}
    void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                         YAML::EmitterStyle::value) override {}
    void OnSequenceEnd() override {}
    void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                    YAML::EmitterStyle::value) override {}
    void OnMapEnd() override {}
};

std::string at(const YAML::Mark& mark) {
    return " at line " + std::to_string(mark.line + 1) + " column " +
           std::to_string(mark.column + 1);
}

struct BuildError {
    std::string message;
};

bool all_of(std::string_view s, bool (*pred)(char)) {
    if (s.empty())
        return false;
    for (char c : s)
        if (!pred(c))
            return false;
    return true;
}
bool is_dec(char c) {
    return c >= '0' && c <= '9';
}
bool is_oct(char c) {
    return c >= '0' && c <= '7';
}
bool is_hex(char c) {
    return is_dec(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// [-+]? ( "." [0-9]+ | [0-9]+ ( "." [0-9]* )? ) ( [eE] [-+]? [0-9]+ )?
bool is_core_float(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        ++i;
    std::size_t int_digits = 0;
    while (i < s.size() && is_dec(s[i]))
        ++i, ++int_digits;
    std::size_t frac_digits = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_dec(s[i]))
            ++i, ++frac_digits;
        if (int_digits == 0 && frac_digits == 0)
            return false;
    } else if (int_digits == 0) {
        return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+'))
            ++i;
        std::size_t exp_digits = 0;
        while (i < s.size() && is_dec(s[i]))
            ++i, ++exp_digits;
        if (exp_digits == 0)
            return false;
    }
    return i == s.size();
}

Json number_from_double(double d) {
    if (!std::isfinite(d))
        return Json(nullptr);
    return Json(d);
}

// An unsigned number in base 8 or 16 (digits already checked); past 64 bits it becomes a double.
Json radix_number(std::string_view digits, int base) {
    std::uint64_t v = 0;
    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v, base);
    if (r.ec == std::errc() && r.ptr == digits.data() + digits.size())
        return Json(v);
    double d = 0;
    for (char c : digits)
        d = d * base + (is_dec(c) ? c - '0' : (c | 0x20) - 'a' + 10);
    return number_from_double(d);
}

// The value of a plain scalar under the YAML 1.2 core schema; nothing when it is a string.
std::optional<Json> core_scalar(std::string_view s) {
    if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL")
        return Json(nullptr);
    if (s == "true" || s == "True" || s == "TRUE")
        return Json(true);
    if (s == "false" || s == "False" || s == "FALSE")
        return Json(false);
    if (s.size() > 2 && s[0] == '0' && s[1] == 'o' && all_of(s.substr(2), is_oct))
        return radix_number(s.substr(2), 8);
    if (s.size() > 2 && s[0] == '0' && s[1] == 'x' && all_of(s.substr(2), is_hex))
        return radix_number(s.substr(2), 16);
    std::string_view unsigned_part = s;
    if (s[0] == '-' || s[0] == '+')
        unsigned_part = s.substr(1);
    if (all_of(unsigned_part, is_dec)) {
        if (s[0] == '-') {
            std::int64_t v = 0;
            auto r = std::from_chars(s.data(), s.data() + s.size(), v);
            if (r.ec == std::errc() && r.ptr == s.data() + s.size())
                return Json(v);
        } else {
            std::uint64_t v = 0;
            const char* end = unsigned_part.data() + unsigned_part.size();
            auto r = std::from_chars(unsigned_part.data(), end, v);
            if (r.ec == std::errc() && r.ptr == end)
                return Json(v);
        }
        // Too large for 64 bits: read as a double below.
    }
    if (is_core_float(s)) {
        std::string digits(s[0] == '+' ? s.substr(1) : s);
        return number_from_double(std::strtod(digits.c_str(), nullptr));
    }
    if (unsigned_part == ".inf" || unsigned_part == ".Inf" || unsigned_part == ".INF")
        return Json(nullptr);
    if (s == ".nan" || s == ".NaN" || s == ".NAN")
        return Json(nullptr);
    return std::nullopt;
}

class Builder {
  public:
    explicit Builder(const std::vector<Event>& events) : ev_(events) {
        // Where each anchored node starts and ends.
        std::vector<std::size_t> open;
        for (std::size_t i = 0; i < ev_.size(); ++i) {
            const Event& e = ev_[i];
            if (e.kind == Event::SeqStart || e.kind == Event::MapStart)
                open.push_back(i);
            if (e.anchor != 0 && e.kind != Event::Alias) {
                if (anchors_.size() <= e.anchor)
                    anchors_.resize(e.anchor + 1, {npos, npos});
                anchors_[e.anchor] = {i, (e.kind == Event::Null || e.kind == Event::Scalar) ? i
                                                                                            : npos};
            }
            if ((e.kind == Event::SeqEnd || e.kind == Event::MapEnd) && !open.empty()) {
                const Event& start = ev_[open.back()];
                if (start.anchor != 0)
                    anchors_[start.anchor].second = i;
                open.pop_back();
            }
        }
        // Aliases may repeat nodes, but the tree may hold at most this many nodes: a hundred
        // times the nodes written in the text.
        limit_ = 100 * ev_.size();
    }

    Json build() {
        std::size_t i = 0;
        return node(i, 0);
    }

  private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    const std::vector<Event>& ev_;
    std::vector<std::pair<std::size_t, std::size_t>> anchors_; // anchor id -> first, last event
    std::size_t built_ = 0;
    std::size_t limit_ = 0;

    // The first event of the node an alias at `i` repeats.
    std::size_t alias_target(std::size_t i) const {
        const Event& e = ev_[i];
        if (e.anchor >= anchors_.size() || anchors_[e.anchor].first == npos)
            throw BuildError{"unknown anchor" + at(e.mark)};
        if (anchors_[e.anchor].second == npos || anchors_[e.anchor].second > i)
            throw BuildError{"alias refers to a node that contains it" + at(e.mark)};
        return anchors_[e.anchor].first;
    }

    // The kind of event `i`; the events of a finished document are balanced, but a short list
    // must not be read past its end.
    Event::Kind kind(std::size_t i) const {
        if (i >= ev_.size())
            throw BuildError{"unexpected end of the document"};
        return ev_[i].kind;
    }

    Json node(std::size_t& i, int depth) {
        kind(i);
        const Event& e = ev_[i];
        if (++built_ > limit_)
            throw BuildError{"aliases expand to more than " + std::to_string(limit_) + " nodes" +
                             at(e.mark)};
        switch (e.kind) {
        case Event::Null:
            ++i;
            return Json(nullptr);
        case Event::Scalar:
            ++i;
            return scalar(e);
        case Event::Alias: {
            std::size_t j = alias_target(i);
            ++i;
            return node(j, depth);
        }
        case Event::SeqStart: {
            if (depth >= vor::json::max_depth)
                throw BuildError{"recursion limit exceeded" + at(e.mark)};
            ++i;
            Json arr = Json::array();
            while (kind(i) != Event::SeqEnd)
                arr.push_back(node(i, depth + 1));
            ++i;
            return arr;
        }
        case Event::MapStart: {
            if (depth >= vor::json::max_depth)
                throw BuildError{"recursion limit exceeded" + at(e.mark)};
            ++i;
            Json obj = Json::object();
            auto& members = static_cast<Json::object_t::Container&>(obj.get_ref<Json::object_t&>());
            std::unordered_map<std::string, std::size_t> index;
            while (kind(i) != Event::MapEnd) {
                std::string k = key(i);
                Json v = node(i, depth + 1);
                auto [it, inserted] = index.emplace(k, members.size());
                if (inserted)
                    members.emplace_back(std::move(k), std::move(v));
                else
                    members[it->second].second = std::move(v); // first place, last value
            }
            ++i;
            return obj;
        }
        case Event::SeqEnd:
        case Event::MapEnd:
            break;
        }
        throw BuildError{"unexpected end of a collection" + at(e.mark)};
    }

    // A mapping key: a scalar's text as written; null keys read "null".
    std::string key(std::size_t& i) {
        std::size_t j = i;
        if (kind(j) == Event::Alias)
            j = alias_target(j);
        const Event& e = ev_[j];
        if (e.kind == Event::Scalar || e.kind == Event::Null) {
            ++i;
            if (++built_ > limit_)
                throw BuildError{"aliases expand to more than " + std::to_string(limit_) +
                                 " nodes" + at(e.mark)};
            return e.kind == Event::Null ? std::string("null") : e.value;
        }
        throw BuildError{"a sequence or mapping used as a mapping key cannot be converted" +
                         at(ev_[i].mark)};
    }

    static Json scalar(const Event& e) {
        static const std::string core = "tag:yaml.org,2002:";
        // "?" marks a plain scalar; "!" a quoted or block scalar, always a string.
        const bool resolve = e.tag == "?" || e.tag == core + "null" || e.tag == core + "bool" ||
                             e.tag == core + "int" || e.tag == core + "float";
        if (resolve)
            if (auto v = core_scalar(e.value))
                return *v;
        return Json(e.value);
    }
};

} // namespace

vor::Result<Json> read_yaml(std::string_view text) {
    std::vector<Event> events;
    try {
        std::istringstream in{std::string(text)};
        YAML::Parser parser(in);
        Recorder recorder(events);
        if (!parser.HandleNextDocument(recorder))
            return vor::err(std::string("EOF while parsing a value"));
        Ignorer ignorer;
        if (parser.HandleNextDocument(ignorer))
            return vor::err(std::string(
                "deserializing from YAML containing more than one document is not supported"));
    } catch (const YAML::DeepRecursion& e) {
        return vor::err("recursion limit exceeded" + at(e.mark));
    } catch (const YAML::Exception& e) {
        return vor::err(e.msg + at(e.mark));
    }
    if (events.empty())
        return Json(nullptr);
    try {
        return Builder(events).build();
    } catch (const BuildError& e) {
        return vor::err(e.message);
    }
}

// ---------------------------------------------------------------------------------------------
// Writing

namespace {

bool is_yaml11_special(std::string_view s) {
    static const char* const words[] = {"y",  "Y",  "yes", "Yes", "YES", "n",   "N",   "no", "No",
                                        "NO", "on", "On",  "ON",  "off", "Off", "OFF", "<<", "="};
    for (const char* w : words)
        if (s == w)
            return true;
    return false;
}

// Characters that a plain scalar cannot hold as themselves.
bool needs_escape(int cp) {
    return cp < 0 || cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 ||
           cp == 0x2029 || cp == 0xFEFF || cp == 0xFFFE || cp == 0xFFFF;
}

bool plain_ok(std::string_view s) {
    if (s.empty())
        return false;
    if (core_scalar(s) || is_yaml11_special(s))
        return false;
    const char first = s.front();
    static constexpr std::string_view leading = "-?:,[]{}#&*!|>'\"%@`~ .+";
    if (leading.find(first) != std::string_view::npos || is_dec(first))
        return false;
    if (s.back() == ' ' || s.back() == ':')
        return false;
    if (s.find(": ") != std::string_view::npos || s.find(" #") != std::string_view::npos)
        return false;
    for (std::size_t pos = 0; pos < s.size();)
        if (needs_escape(next_code_point(s, pos)))
            return false;
    return true;
}

void append_code_point(std::string& out, int cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void append_string(std::string& out, std::string_view s) {
    if (plain_ok(s)) {
        out.append(s);
        return;
    }
    static constexpr char digits[] = "0123456789ABCDEF";
    out += '"';
    for (std::size_t pos = 0; pos < s.size();) {
        int cp = next_code_point(s, pos);
        if (cp < 0)
            cp = 0xFFFD; // bytes that are not UTF-8
        switch (cp) {
        case '"':
            out += "\\\"";
            continue;
        case '\\':
            out += "\\\\";
            continue;
        case 0:
            out += "\\0";
            continue;
        case '\a':
            out += "\\a";
            continue;
        case '\b':
            out += "\\b";
            continue;
        case '\t':
            out += "\\t";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\v':
            out += "\\v";
            continue;
        case '\f':
            out += "\\f";
            continue;
        case '\r':
            out += "\\r";
            continue;
        case 0x1B:
            out += "\\e";
            continue;
        case 0x2028:
            out += "\\L";
            continue;
        case 0x2029:
            out += "\\P";
            continue;
        default:
            break;
        }
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
            out += "\\x";
            out += digits[cp >> 4];
            out += digits[cp & 0xF];
        } else if (cp == 0xFEFF || cp == 0xFFFE || cp == 0xFFFF) {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += digits[(cp >> shift) & 0xF];
        } else {
            append_code_point(out, cp);
        }
    }
    out += '"';
}

void append_scalar(std::string& out, const Json& v) {
    switch (v.type()) {
    case Json::value_t::null:
        out += "null";
        break;
    case Json::value_t::boolean:
        out += v.get<bool>() ? "true" : "false";
        break;
    case Json::value_t::string:
        append_string(out, v.get_ref<const std::string&>());
        break;
    case Json::value_t::array:
        out += "[]";
        break;
    case Json::value_t::object:
        out += "{}";
        break;
    default:
        out += vor::json::write_compact(v);
        break; // numbers as the JSON writer has them
    }
}

constexpr std::size_t max_implicit_key = 1000;

bool is_block(const Json& v) {
    return (v.is_object() || v.is_array()) && !v.empty();
}

void write_block(std::string& out, const Json& v, std::size_t indent, bool first_inline);

// After "key:" or "-": the value on the same line, or a block below.
void write_child(std::string& out, const Json& v, std::size_t indent, bool after_key) {
    if (is_block(v)) {
        out += after_key ? '\n' : ' ';
        write_block(out, v, indent, !after_key);
    } else {
        out += ' ';
        append_scalar(out, v);
        out += '\n';
    }
}

// A non-empty mapping or sequence, one entry a line at column `indent`; with `first_inline` the
// first entry continues the current line.
void write_block(std::string& out, const Json& v, std::size_t indent, bool first_inline) {
    bool first = true;
    if (v.is_object()) {
        for (const auto& [k, child] : v.items()) {
            if (!(first && first_inline))
                out.append(indent, ' ');
            first = false;
            std::string key;
            append_string(key, k);
            if (key.size() < max_implicit_key) {
                out += key;
                out += ':';
                write_child(out, child, indent + 2, true);
            } else {
                // Readers take at most 1024 characters as an implicit key.
                out += "? ";
                out += key;
                out += '\n';
                out.append(indent, ' ');
                out += ':';
                write_child(out, child, indent + 2, false);
            }
        }
    } else {
        for (const auto& child : v) {
            if (!(first && first_inline))
                out.append(indent, ' ');
            first = false;
            out += '-';
            write_child(out, child, indent + 2, false);
        }
    }
}

} // namespace

std::string write_yaml(const Json& value) {
    std::string out;
    if (is_block(value)) {
        write_block(out, value, 0, false);
    } else {
        append_scalar(out, value);
        out += '\n';
    }
    return out;
}

} // namespace vor_convert::detail
