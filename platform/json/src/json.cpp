#include "vor/json.hpp"

#include "vor/utf8_encode.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace vor::json {
namespace {

// Raised inside the reader; caught once in parse().
struct ReadError {
    const char* description;
    size_t offset; // byte index of the offending byte, or the text's size at its end
};

class Reader {
public:
    explicit Reader(std::string_view text) : s_(text) {}

    Json read_document() {
        Json value = read_value(max_depth + 1);
        skip_ws();
        if (pos_ < s_.size()) fail("trailing characters");
        return value;
    }

private:
    std::string_view s_;
    size_t pos_ = 0;

    [[noreturn]] void fail(const char* what) { throw ReadError{what, pos_}; }
    [[noreturn]] void fail_eof(const char* what) { throw ReadError{what, s_.size()}; }

    void skip_ws() {
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
                ++pos_;
            else
                break;
        }
    }

    Json read_value(int remaining_depth) {
        skip_ws();
        if (pos_ >= s_.size()) fail_eof("EOF while parsing a value");
        char c = s_[pos_];
        switch (c) {
        case '"': return Json(read_string());
        case '[':
            if (remaining_depth <= 1) fail("recursion limit exceeded");
            return read_array(remaining_depth - 1);
        case '{':
            if (remaining_depth <= 1) fail("recursion limit exceeded");
            return read_object(remaining_depth - 1);
        case 'n': read_ident("null"); return Json(nullptr);
        case 't': read_ident("true"); return Json(true);
        case 'f': read_ident("false"); return Json(false);
        default:
            if (c == '-' || (c >= '0' && c <= '9')) return read_number();
            fail("expected value");
        }
    }

    void read_ident(std::string_view word) {
        for (char expected : word) {
            if (pos_ >= s_.size()) fail_eof("EOF while parsing a value");
            if (s_[pos_] != expected) fail("expected ident");
            ++pos_;
        }
    }

    static bool is_digit(char c) { return c >= '0' && c <= '9'; }

    Json read_number() {
        size_t start = pos_;
        bool negative = false;
        if (s_[pos_] == '-') {
            negative = true;
            ++pos_;
            if (pos_ >= s_.size()) fail_eof("EOF while parsing a value");
        }
        if (!is_digit(s_[pos_])) fail("invalid number");
        if (s_[pos_] == '0') {
            ++pos_;
            if (pos_ < s_.size() && is_digit(s_[pos_])) fail("invalid number");
        } else {
            while (pos_ < s_.size() && is_digit(s_[pos_])) ++pos_;
        }
        bool integer = true;
        if (pos_ < s_.size() && s_[pos_] == '.') {
            integer = false;
            ++pos_;
            if (pos_ >= s_.size()) fail_eof("EOF while parsing a value");
            if (!is_digit(s_[pos_])) fail("invalid number");
            while (pos_ < s_.size() && is_digit(s_[pos_])) ++pos_;
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            integer = false;
            ++pos_;
            if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
            if (pos_ >= s_.size()) fail_eof("EOF while parsing a value");
            if (!is_digit(s_[pos_])) fail("invalid number");
            while (pos_ < s_.size() && is_digit(s_[pos_])) ++pos_;
        }
        const char* first = s_.data() + start;
        const char* last = s_.data() + pos_;
        if (integer) {
            if (negative) {
                std::int64_t v = 0;
                auto r = std::from_chars(first, last, v);
                if (r.ec == std::errc() && r.ptr == last) return Json(v);
            } else {
                std::uint64_t v = 0;
                auto r = std::from_chars(first, last, v);
                if (r.ec == std::errc() && r.ptr == last) return Json(v);
            }
        }
        double d = 0;
        auto r = std::from_chars(first, last, d);
        if (r.ec == std::errc::result_out_of_range) {
            // Underflow reads as zero; overflow has no double.
            bool tiny = false;
            for (const char* p = first; p < last; ++p)
                if (*p == 'e' || *p == 'E') tiny = p + 1 < last && p[1] == '-';
            if (!tiny) {
                pos_ = start;
                fail("number out of range");
            }
            d = negative ? -0.0 : 0.0;
        }
        return Json(d);
    }

    static int hex_value(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Reads four hex digits after "\u"; pos_ is on the first digit.
    unsigned read_hex4() {
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            if (pos_ >= s_.size()) fail_eof("EOF while parsing a string");
            int h = hex_value(s_[pos_]);
            if (h < 0) fail("invalid escape");
            v = v * 16 + static_cast<unsigned>(h);
            ++pos_;
        }
        return v;
    }


    std::string read_string() {
        ++pos_; // opening quote
        std::string out;
        for (;;) {
            size_t run = pos_;
            while (pos_ < s_.size()) {
                unsigned char c = static_cast<unsigned char>(s_[pos_]);
                if (c == '"' || c == '\\' || c < 0x20) break;
                ++pos_;
            }
            out.append(s_.data() + run, pos_ - run);
            if (pos_ >= s_.size()) fail_eof("EOF while parsing a string");
            char c = s_[pos_];
            if (c == '"') {
                ++pos_;
                return out;
            }
            if (c != '\\') fail("control character (\\u0000-\\u001F) found while parsing a string");
            ++pos_;
            if (pos_ >= s_.size()) fail_eof("EOF while parsing a string");
            char e = s_[pos_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned cp = read_hex4();
                if (cp >= 0xD800 && cp < 0xDC00) {
                    // A high surrogate pairs only with a following "\u" low surrogate.
                    if (pos_ + 1 < s_.size() && s_[pos_] == '\\' && s_[pos_ + 1] == 'u') {
                        size_t save = pos_;
                        pos_ += 2;
                        unsigned low = read_hex4();
                        if (low >= 0xDC00 && low < 0xE000) {
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        } else {
                            cp = 0xFFFD;
                            pos_ = save; // the second escape is read on its own
                        }
                    } else {
                        cp = 0xFFFD;
                    }
                } else if (cp >= 0xDC00 && cp < 0xE000) {
                    cp = 0xFFFD;
                }
                vor::append_utf8(out, cp);
                break;
            }
            default: --pos_; fail("invalid escape");
            }
        }
    }

    Json read_array(int remaining_depth) {
        ++pos_;
        Json arr = Json::array();
        auto& items = arr.get_ref<Json::array_t&>();
        skip_ws();
        if (pos_ >= s_.size()) fail_eof("EOF while parsing a list");
        if (s_[pos_] == ']') {
            ++pos_;
            return arr;
        }
        for (;;) {
            items.push_back(read_value(remaining_depth));
            skip_ws();
            if (pos_ >= s_.size()) fail_eof("EOF while parsing a list");
            char c = s_[pos_];
            if (c == ']') {
                ++pos_;
                return arr;
            }
            if (c != ',') fail("expected `,` or `]`");
            ++pos_;
            skip_ws();
            if (pos_ < s_.size() && s_[pos_] == ']') fail("trailing comma");
        }
    }

    Json read_object(int remaining_depth) {
        ++pos_;
        Json obj = Json::object();
        auto& members = static_cast<Json::object_t::Container&>(obj.get_ref<Json::object_t&>());
        std::unordered_map<std::string, size_t> index; // filled once an object grows large
        constexpr size_t linear_limit = 16;
        skip_ws();
        if (pos_ >= s_.size()) fail_eof("EOF while parsing an object");
        if (s_[pos_] == '}') {
            ++pos_;
            return obj;
        }
        for (;;) {
            if (pos_ >= s_.size()) fail_eof("EOF while parsing an object");
            if (s_[pos_] != '"') fail("key must be a string");
            std::string key = read_string();
            skip_ws();
            if (pos_ >= s_.size()) fail_eof("EOF while parsing an object");
            if (s_[pos_] != ':') fail("expected `:`");
            ++pos_;
            Json value = read_value(remaining_depth);

            size_t found = members.size();
            if (members.size() <= linear_limit) {
                for (size_t i = 0; i < members.size(); ++i)
                    if (members[i].first == key) {
                        found = i;
                        break;
                    }
            } else {
                if (index.empty())
                    for (size_t i = 0; i < members.size(); ++i) index.emplace(members[i].first, i);
                auto it = index.find(key);
                if (it != index.end()) found = it->second;
            }
            if (found < members.size()) {
                members[found].second = std::move(value);
            } else {
                if (!index.empty()) index.emplace(key, members.size());
                members.emplace_back(std::move(key), std::move(value));
            }

            skip_ws();
            if (pos_ >= s_.size()) fail_eof("EOF while parsing an object");
            char c = s_[pos_];
            if (c == '}') {
                ++pos_;
                return obj;
            }
            if (c != ',') fail("expected `,` or `}`");
            ++pos_;
            skip_ws();
            if (pos_ < s_.size() && s_[pos_] == '}') fail("trailing comma");
        }
    }
};

std::string position_text(std::string_view text, size_t offset) {
    size_t line = 1;
    size_t line_start = 0;
    size_t limit = offset < text.size() ? offset : text.size();
    for (size_t i = 0; i < limit; ++i)
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    // The column of the offending byte, from 1; at the end of the text, of the last byte read.
    size_t column = offset < text.size() ? offset - line_start + 1 : text.size() - line_start;
    return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

} // namespace

Result<Json> parse(std::string_view text) {
    try {
        Reader reader(text);
        return reader.read_document();
    } catch (const ReadError& e) {
        return err(std::string(e.description) + position_text(text, e.offset));
    }
}

namespace {

// Raw text travels as a binary value with this subtype; the reader never makes binary values.
constexpr std::uint64_t raw_subtype = 0x4A53; // "JS"

bool contains_raw(const Json& value) {
    if (is_raw(value)) return true;
    if (value.is_object()) {
        for (const auto& [key, member] : value.items())
            if (contains_raw(member)) return true;
    } else if (value.is_array()) {
        for (const auto& item : value)
            if (contains_raw(item)) return true;
    }
    return false;
}

void dump_into(std::string& out, const Json& value, int indent, int depth) {
    if (is_raw(value)) {
        out += raw_text(value);
        return;
    }
    if (!contains_raw(value)) {
        std::string text = value.dump(indent, ' ', false, Json::error_handler_t::replace);
        if (indent >= 0 && depth > 0) {
            // Re-indent the nested value's lines to its depth.
            const std::string pad(static_cast<size_t>(indent * depth), ' ');
            for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
                text.insert(at + 1, pad);
        }
        out += text;
        return;
    }
    const bool pretty = indent >= 0;
    auto newline = [&](int d) {
        if (!pretty) return;
        out += '\n';
        out.append(static_cast<size_t>(indent * d), ' ');
    };
    const bool object = value.is_object();
    out += object ? '{' : '[';
    bool first = true;
    auto item = [&](const std::string* key, const Json& member) {
        if (!first) out += ',';
        first = false;
        newline(depth + 1);
        if (key) {
            out += Json(*key).dump(-1, ' ', false, Json::error_handler_t::replace);
            out += pretty ? ": " : ":";
        }
        dump_into(out, member, indent, depth + 1);
    };
    if (object) {
        for (const auto& [key, member] : value.items()) item(&key, member);
    } else {
        for (const auto& member : value) item(nullptr, member);
    }
    if (!first) newline(depth);
    out += object ? '}' : ']';
}

} // namespace

Json raw(std::string_view text) {
    return Json::binary(Json::binary_t::container_type(text.begin(), text.end()), raw_subtype);
}

Json raw(std::vector<std::uint8_t>&& text) {
    return Json::binary(std::move(text), raw_subtype);
}

bool is_raw(const Json& value) {
    return value.is_binary() && value.get_binary().has_subtype() &&
           value.get_binary().subtype() == raw_subtype;
}

std::string_view raw_text(const Json& value) {
    if (!is_raw(value)) return {};
    const auto& bytes = value.get_binary();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void append_compact(std::string& out, const Json& value) {
    dump_into(out, value, -1, 0);
}

std::string write_compact(const Json& value) {
    if (is_raw(value)) return std::string(raw_text(value));
    std::string out;
    append_compact(out, value);
    return out;
}

std::string write_pretty(const Json& value) {
    std::string out;
    dump_into(out, value, 2, 0);
    return out;
}

void append_member(Json& object, std::string key, Json value) {
    if (!object.is_object()) object = Json::object();
    object.get_ref<Json::object_t&>().Container::emplace_back(std::move(key), std::move(value));
}

} // namespace vor::json
