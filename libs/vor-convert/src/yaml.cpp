// YAML reading (one document, YAML 1.2 core schema, aliases expanded under limits) and a block
// writer whose strings always read back as the same strings.
#include <charconv>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

#include <libfyaml.h>

#include "detail.hpp"
#include "vor_core/utf8.hpp"

namespace vor::convert::detail {
namespace {

// ---------------------------------------------------------------------------------------------
// Reading

struct Mark {
    int line = 0; // from 0
    int column = 0;
};

struct Event {
    enum Kind { Null, Scalar, Alias, SeqStart, SeqEnd, MapStart, MapEnd } kind;
    Mark mark;
    std::size_t anchor = 0; // 0: none; otherwise one number per anchor definition
    // "?" for a plain scalar without a tag, "!" for a quoted or block one, else the tag.
    std::string tag;
    std::string value;
};

std::string at(const Mark& mark) {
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

namespace {

struct DiagDeleter {
    void operator()(fy_diag* d) const { fy_diag_destroy(d); }
};
struct ParserDeleter {
    void operator()(fy_parser* p) const { fy_parser_destroy(p); }
};
struct EventFree {
    fy_parser* parser;
    void operator()(fy_event* e) const { fy_parser_event_free(parser, e); }
};

std::string_view token_text(fy_token* token) {
    std::size_t size = 0;
    const char* text = token ? fy_token_get_text(token, &size) : nullptr;
    return text ? std::string_view(text, size) : std::string_view();
}

struct ReadError {
    std::string message;
};

// Pulls the events of the only document of a text into `events`.
class EventReader {
  public:
    EventReader(fy_parser* parser, fy_diag* diag, std::vector<Event>& events)
        : parser_(parser), diag_(diag), events_(events) {}

    void read() {
        int documents = 0;
        while (fy_event* raw = fy_parser_parse(parser_)) {
            std::unique_ptr<fy_event, EventFree> owned(raw, EventFree{parser_});
            if (const fy_mark* m = fy_event_start_mark(raw))
                mark_ = Mark{m->line, m->column};
            switch (raw->type) {
            case FYET_DOCUMENT_START:
                if (++documents > 1)
                    throw ReadError{"deserializing from YAML containing more than one document "
                                    "is not supported"};
                break;
            case FYET_SCALAR:
                scalar(raw->scalar);
                break;
            case FYET_ALIAS: {
                std::string name(token_text(raw->alias.anchor));
                Mark star{mark_.line, mark_.column > 0 ? mark_.column - 1 : 0}; // the "*"
                auto it = anchors_.find(name);
                if (it == anchors_.end())
                    throw ReadError{"the referenced anchor is not defined" + at(star)};
                events_.push_back({Event::Alias, star, it->second, {}, {}});
                break;
            }
            case FYET_SEQUENCE_START:
                open(Event::SeqStart, raw->sequence_start.anchor, raw->sequence_start.tag);
                break;
            case FYET_MAPPING_START:
                open(Event::MapStart, raw->mapping_start.anchor, raw->mapping_start.tag);
                break;
            case FYET_SEQUENCE_END:
                --depth_;
                events_.push_back({Event::SeqEnd, mark_, 0, {}, {}});
                break;
            case FYET_MAPPING_END:
                --depth_;
                events_.push_back({Event::MapEnd, mark_, 0, {}, {}});
                break;
            default:
                break;
            }
        }
        if (fy_parser_get_stream_error(parser_))
            throw ReadError{first_error()};
        if (documents == 0)
            throw ReadError{"EOF while parsing a value"};
    }

  private:
    fy_parser* parser_;
    fy_diag* diag_; // where the parser collects its errors
    std::vector<Event>& events_;
    Mark mark_;
    int depth_ = 0;
    std::unordered_map<std::string, std::size_t> anchors_; // name -> its latest definition
    std::size_t next_anchor_ = 1;

    std::size_t define(fy_token* anchor) {
        if (!anchor)
            return 0;
        anchors_[std::string(token_text(anchor))] = next_anchor_;
        return next_anchor_++;
    }

    void scalar(const fy_event_scalar_data& data) {
        Event e{Event::Scalar, mark_, 0, {}, std::string(token_text(data.value))};
        const bool plain = fy_token_scalar_style(data.value) == FYSS_PLAIN;
        if (data.tag)
            e.tag = token_text(data.tag);
        else
            e.tag = plain ? "?" : "!";
        if (e.tag == "?") {
            auto v = core_scalar(e.value);
            if (v && v->is_null())
                e.kind = Event::Null;
        }
        e.anchor = define(data.anchor);
        events_.push_back(std::move(e));
    }

    void open(Event::Kind kind, fy_token* anchor, fy_token* tag) {
        // Stop at once: the parser would otherwise read the whole nesting first.
        if (++depth_ > vor::json::max_depth)
            throw ReadError{"recursion limit exceeded" + at(mark_)};
        events_.push_back({kind, mark_, define(anchor), std::string(token_text(tag)), {}});
    }

    // The parser's first error with its position (line and column from 1).
    std::string first_error() {
        void* iter = nullptr;
        if (fy_diag_error* err = fy_diag_errors_iterate(diag_, &iter))
            return std::string(err->msg ? err->msg : "invalid YAML") + " at line " +
                   std::to_string(err->line) + " column " + std::to_string(err->column);
        return "invalid YAML" + at(mark_);
    }
};

} // namespace

namespace {

// Longest directive line, and most percent escapes in one tag, that the reader is given: its
// time grows with the square of each.
constexpr std::size_t max_directive_bytes = 1024;
constexpr std::size_t max_tag_escapes = 64;

// " at line L column C" of byte `at`, the column in characters.
std::string position_of(std::string_view text, std::size_t at) {
    std::size_t line_start = 0, line = 0;
    for (std::size_t i = 0; i < at; ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
            ++line;
            line_start = i + 1;
        }
    std::size_t column = 0;
    for (std::size_t i = line_start; i < at; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            ++column;
    return " at line " + std::to_string(line + 1) + " column " + std::to_string(column + 1);
}

bool line_break(char c) {
    return c == '\n' || c == '\r';
}

// Directive lines (a "%" at the start of a line) past the length limit, and tags (a "!" that
// begins a token) with more percent escapes than the limit: one pass over the text. A "%" line
// inside a scalar at the top level and a "!" word inside a scalar count too: neither comes near
// the limits in a real text.
std::optional<std::string> too_costly(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const bool line_start = i == 0 || line_break(text[i - 1]);
        const char c = text[i];
        if (line_start && c == '%') {
            std::size_t end = i;
            while (end < text.size() && !line_break(text[end]))
                ++end;
            if (end - i > max_directive_bytes)
                return "directive longer than 1 KiB" + position_of(text, i);
            i = end;
            continue;
        }
        const bool token_start = line_start || text[i - 1] == ' ' || text[i - 1] == '\t' ||
                                 text[i - 1] == '[' || text[i - 1] == '{' || text[i - 1] == ',';
        if (token_start && c == '!') {
            // "!<uri>" ends at ">", a shorthand tag at blank space or a flow indicator.
            const bool verbatim = i + 1 < text.size() && text[i + 1] == '<';
            std::size_t end = i + 1, escapes = 0;
            for (; end < text.size(); ++end) {
                const char t = text[end];
                if (t == ' ' || t == '\t' || line_break(t) ||
                    (verbatim ? t == '>'
                              : (t == ',' || t == '[' || t == ']' || t == '{' || t == '}')))
                    break;
                escapes += t == '%';
            }
            if (escapes > max_tag_escapes)
                return "tag with more than " + std::to_string(max_tag_escapes) +
                       " percent escapes" + position_of(text, i);
            i = end;
            continue;
        }
        ++i;
    }
    return std::nullopt;
}

} // namespace

vor::Result<Json> read_yaml(std::string_view text) {
    // The parser loops for ever on bytes that are not UTF-8 in a directive line ("%\xff") and
    // reads them as nothing in a plain scalar: such a text is refused before it starts.
    if (auto problem = utf8_error(text))
        return vor::err(*problem);
    if (auto problem = too_costly(text))
        return vor::err(*problem);
    fy_diag_cfg diag_cfg;
    fy_diag_cfg_default(&diag_cfg);
    diag_cfg.fp = nullptr; // collected, never printed
    diag_cfg.level = FYET_ERROR;
    std::unique_ptr<fy_diag, DiagDeleter> diag(fy_diag_create(&diag_cfg));
    if (!diag)
        return vor::err(std::string("could not start the YAML reader"));
    fy_diag_set_collect_errors(diag.get(), true);

    fy_parse_cfg cfg{};
    // Nesting is limited while reading the events, below the parser's own stack use.
    cfg.flags = static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2 |
                                                FYPCF_JSON_NONE | FYPCF_DISABLE_DEPTH_LIMIT);
    cfg.diag = diag.get();
    std::unique_ptr<fy_parser, ParserDeleter> parser(fy_parser_create(&cfg));
    const std::string input(text); // the parser wants a terminated string
    if (!parser || fy_parser_set_string(parser.get(), input.c_str(), input.size()) != 0)
        return vor::err(std::string("could not start the YAML reader"));

    std::vector<Event> events;
    try {
        EventReader(parser.get(), diag.get(), events).read();
    } catch (const ReadError& e) {
        return vor::err(e.message);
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
            vor::core::utf8::append_code_point(out, static_cast<char32_t>(cp));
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

} // namespace vor::convert::detail
