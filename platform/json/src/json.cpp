/*
 * Reads and writes JSON text for the tree type declared in the header. A single Reader template
 * checks the grammar and reports each token to a sink. TreeSink turns those tokens into an
 * ordered_json tree for parse(), and PrettySink writes them straight out as indented text for
 * reformat_pretty(). Both sinks, like the reader, report failures by throwing ReadError with a
 * byte offset; the two entry points catch it and add a line and column with position_text. On the
 * writing side, dump_into hands whole subtrees to the library's dump unless they hold raw values,
 * and write_string and string_size share one escape table so that sizing and writing agree byte
 * for byte.
 */
#include "vor/json.hpp"

#include "vor/hex.hpp"
#include "vor/utf8_encode.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace vor::json {
namespace {

// Raised inside the reader or a sink; caught once at the entry points.
struct ReadError {
    std::string description;
    size_t offset; // byte index of the offending byte, or the text's size at its end
};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Four hex digits already checked by the reader.
unsigned hex4(const char* p) {
    // The first digit is the most significant, so "00e9" gives 0xE9; hex_value must not return -1
    // here, which the reader's check_hex4 ensures.
    unsigned v = 0;
    for (int i = 0; i < 4; ++i)
        v = v * 16 + static_cast<unsigned>(hex_value(p[i]));
    return v;
}

// UTF-16 halves: 0xD800 to 0xDBFF open a pair and 0xDC00 to 0xDFFF close it; for example 0xD83D is
// a high surrogate and 0xDE00 a low one.
bool is_high_surrogate(unsigned cp) {
    return cp >= 0xD800 && cp < 0xDC00;
}
bool is_low_surrogate(unsigned cp) {
    return cp >= 0xDC00 && cp < 0xE000;
}

// Checks the grammar of one text and reports its tokens to a sink, in order:
//   null_value(), boolean(b), number(text, integer, offset), string(raw, escaped),
//   begin_array(), end_array(), begin_object(), key(raw, escaped, offset), end_object().
// `raw` is a string's content between its quotes, escapes unresolved but checked; `escaped`
// tells whether it holds any. Sinks may throw ReadError.
template <class Sink> class Reader {
  public:
    // The views handed to the sink point into `text`, so they are valid only as long as the
    // caller's text is.
    Reader(std::string_view text, Sink& sink) : s_(text), sink_(sink) {}

    void read_document() {
        // A budget of max_depth + 1 (128) allows exactly 127 nested containers: each opening
        // bracket needs more than 1 left and passes one less to its content, so the 128th opening
        // meets 1 and fails.
        read_value(max_depth + 1);
        skip_ws();
        // An empty or all-blank text has already failed in read_value with the end-of-text error,
        // so only extra content after a complete value reaches this.
        if (pos_ < s_.size())
            fail("trailing characters");
    }

  private:
    std::string_view s_;
    Sink& sink_;
    size_t pos_ = 0;

    // Points at the offending byte, whereas fail_eof points at the text's size, which
    // position_text renders as the column of the last byte.
    [[noreturn]] void fail(const char* what) { throw ReadError{what, pos_}; }
    [[noreturn]] void fail_eof(const char* what) { throw ReadError{what, s_.size()}; }

    // Only the four JSON white-space bytes are skipped; comments, a byte order mark or other
    // Unicode spaces end the skip and then fail as unexpected characters.
    void skip_ws() {
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
                ++pos_;
            else
                break;
        }
    }

    void read_value(int remaining_depth) {
        skip_ws();
        if (pos_ >= s_.size())
            fail_eof("EOF while parsing a value");
        char c = s_[pos_];
        switch (c) {
        case '"': {
            auto [raw, escaped] = read_string();
            sink_.string(raw, escaped);
            return;
        }
        case '[':
            // The depth is checked before recursing, so the native stack depth stays bounded by
            // max_depth whatever the input.
            if (remaining_depth <= 1)
                fail("recursion limit exceeded");
            return read_array(remaining_depth - 1);
        case '{':
            if (remaining_depth <= 1)
                fail("recursion limit exceeded");
            return read_object(remaining_depth - 1);
        case 'n':
            // read_ident checks the whole word from its first letter: "nul" at the end fails as
            // end of text, and "nulx" fails with "expected ident" at the 'x'. Text after a
            // complete "null", as in "nullx", is left for the caller to reject.
            read_ident("null");
            return sink_.null_value();
        case 't':
            read_ident("true");
            return sink_.boolean(true);
        case 'f':
            read_ident("false");
            return sink_.boolean(false);
        default:
            // A leading '+' or '.' falls through to "expected value".
            if (c == '-' || is_digit(c))
                return read_number();
            fail("expected value");
        }
    }

    void read_ident(std::string_view word) {
        for (char expected : word) {
            if (pos_ >= s_.size())
                fail_eof("EOF while parsing a value");
            if (s_[pos_] != expected)
                fail("expected ident");
            ++pos_;
        }
    }

    // Follows the JSON number grammar: an optional minus, then either a single 0 or a nonzero
    // digit with more digits, then an optional fraction and an optional exponent. "01" fails at
    // its second digit, "1." at the end of text fails as EOF, and "1.x" fails as an invalid
    // number.
    void read_number() {
        size_t start = pos_;
        if (s_[pos_] == '-') {
            ++pos_;
            if (pos_ >= s_.size())
                fail_eof("EOF while parsing a value");
        }
        // Without a minus the caller has already seen a digit here; with one, the end-of-text test
        // above guarantees that a byte exists.
        if (!is_digit(s_[pos_]))
            fail("invalid number");
        if (s_[pos_] == '0') {
            ++pos_;
            if (pos_ < s_.size() && is_digit(s_[pos_]))
                fail("invalid number");
        } else {
            skip_digits();
        }
        // `integer` stays true only when there is neither a fraction nor an exponent, so "-0" and
        // "123" are integers while "1e2" and "1.0" are not.
        bool integer = true;
        if (pos_ < s_.size() && s_[pos_] == '.') {
            integer = false;
            ++pos_;
            if (pos_ >= s_.size())
                fail_eof("EOF while parsing a value");
            if (!is_digit(s_[pos_]))
                fail("invalid number");
            skip_digits();
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            integer = false;
            ++pos_;
            if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-'))
                ++pos_;
            if (pos_ >= s_.size())
                fail_eof("EOF while parsing a value");
            if (!is_digit(s_[pos_]))
                fail("invalid number");
            skip_digits();
        }
        // The start offset goes along so that errors the sink raises, such as an out-of-range
        // number, point at the number's first byte.
        sink_.number(s_.substr(start, pos_ - start), integer, start);
    }

    void skip_digits() {
        while (pos_ < s_.size() && is_digit(s_[pos_]))
            ++pos_;
    }

    // Checks four hex digits after "\u"; pos_ is on the first digit.
    void check_hex4() {
        // Leaves pos_ just past the fourth digit on success; a missing digit reports the end of
        // text, and a non-hex digit reports the byte where it sits.
        for (int i = 0; i < 4; ++i) {
            if (pos_ >= s_.size())
                fail_eof("EOF while parsing a string");
            if (hex_value(s_[pos_]) < 0)
                fail("invalid escape");
            ++pos_;
        }
    }

    // pos_ is on the opening quote; ends after the closing one.
    std::pair<std::string_view, bool> read_string() {
        // `start` is the first byte after the opening quote; the inner loop skips ordinary bytes
        // quickly and stops only at a quote, a backslash or a control byte.
        size_t start = ++pos_;
        bool escaped = false;
        for (;;) {
            while (pos_ < s_.size()) {
                unsigned char c = static_cast<unsigned char>(s_[pos_]);
                // Bytes from 0x80 upward pass through as they are; this reader does not check
                // UTF-8 sequences.
                if (c == '"' || c == '\\' || c < 0x20)
                    break;
                ++pos_;
            }
            if (pos_ >= s_.size())
                fail_eof("EOF while parsing a string");
            char c = s_[pos_];
            if (c == '"') {
                ++pos_;
                // The length excludes the closing quote, which pos_ has just stepped over.
                return {s_.substr(start, pos_ - 1 - start), escaped};
            }
            if (c != '\\')
                fail("control character (\\u0000-\\u001F) found while parsing a string");
            escaped = true;
            ++pos_;
            if (pos_ >= s_.size())
                fail_eof("EOF while parsing a string");
            switch (s_[pos_++]) {
            case '"':
            case '\\':
            case '/':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                break;
            case 'u':
                // Only the hex digits are checked here; whether the code unit is a surrogate, or
                // has its partner, is left to walk_string.
                check_hex4();
                break;
            default:
                // Steps back so that the error points at the letter after the backslash; for "\x"
                // it points at the 'x'.
                --pos_;
                fail("invalid escape");
            }
        }
    }

    void read_array(int remaining_depth) {
        ++pos_;
        sink_.begin_array();
        skip_ws();
        if (pos_ >= s_.size())
            fail_eof("EOF while parsing a list");
        // Handles "[]" separately, so that a lone ']' after a comma is caught by the
        // trailing-comma test below rather than read as a value.
        if (s_[pos_] == ']') {
            ++pos_;
            return sink_.end_array();
        }
        for (;;) {
            read_value(remaining_depth);
            skip_ws();
            if (pos_ >= s_.size())
                fail_eof("EOF while parsing a list");
            char c = s_[pos_];
            if (c == ']') {
                ++pos_;
                return sink_.end_array();
            }
            if (c != ',')
                fail("expected `,` or `]`");
            ++pos_;
            skip_ws();
            // At the end of text this test does nothing, and the next read_value reports the
            // end-of-text error instead.
            if (pos_ < s_.size() && s_[pos_] == ']')
                fail("trailing comma");
        }
    }

    void read_object(int remaining_depth) {
        ++pos_;
        sink_.begin_object();
        skip_ws();
        if (pos_ >= s_.size())
            fail_eof("EOF while parsing an object");
        if (s_[pos_] == '}') {
            ++pos_;
            return sink_.end_object();
        }
        for (;;) {
            // Needed after the skip that follows a comma, where the text may end.
            if (pos_ >= s_.size())
                fail_eof("EOF while parsing an object");
            if (s_[pos_] != '"')
                fail("key must be a string");
            // The key's offset is that of its opening quote, so a duplicate-key error from
            // PrettySink points at the quote.
            size_t key_start = pos_;
            auto [raw, escaped] = read_string();
            sink_.key(raw, escaped, key_start);
            skip_ws();
            if (pos_ >= s_.size())
                fail_eof("EOF while parsing an object");
            if (s_[pos_] != ':')
                fail("expected `:`");
            ++pos_;
            read_value(remaining_depth);
            skip_ws();
            if (pos_ >= s_.size())
                fail_eof("EOF while parsing an object");
            char c = s_[pos_];
            if (c == '}') {
                ++pos_;
                return sink_.end_object();
            }
            if (c != ',')
                fail("expected `,` or `}`");
            ++pos_;
            skip_ws();
            if (pos_ < s_.size() && s_[pos_] == '}')
                fail("trailing comma");
        }
    }
};

// Walks the content of a string the reader checked: `run` gets each stretch without escapes,
// `escape` each escape as the character it stands for (a surrogate pair as one) with its source
// text, or -1 for a surrogate escape without its partner, which stands for no character.
template <class Run, class Escape>
void walk_string(std::string_view raw, Run&& run, Escape&& escape) {
    for (size_t i = 0; i < raw.size();) {
        size_t start = i;
        while (i < raw.size() && raw[i] != '\\')
            ++i;
        if (i > start)
            run(raw.substr(start, i - start));
        if (i >= raw.size())
            break;
        start = i;
        char e = raw[i + 1];
        i += 2;
        // For '"', '\\' and '/' the escape letter is itself the character.
        long cp = e;
        switch (e) {
        case 'b':
            cp = '\b';
            break;
        case 'f':
            cp = '\f';
            break;
        case 'n':
            cp = '\n';
            break;
        case 'r':
            cp = '\r';
            break;
        case 't':
            cp = '\t';
            break;
        case 'u': {
            unsigned u = hex4(raw.data() + i);
            i += 4;
            cp = u;
            if (is_high_surrogate(u) && i + 6 <= raw.size() && raw[i] == '\\' &&
                raw[i + 1] == 'u' && is_low_surrogate(hex4(raw.data() + i + 2))) {
                cp = 0x10000 + ((u - 0xD800) << 10) + (hex4(raw.data() + i + 2) - 0xDC00);
                i += 6;
            } else if (is_high_surrogate(u) || is_low_surrogate(u)) {
                cp = -1;
            }
            break;
        }
        default:
            break; // '"', '\\', '/'
        }
        // For a joined pair the source spans both escapes, twelve bytes in all.
        escape(cp, raw.substr(start, i - start));
    }
}

// The value of a checked string: escapes resolved, a surrogate escape without its partner read
// as U+FFFD.
std::string decode_string(std::string_view raw, bool escaped) {
    // Without escapes the content is already the value, so it is copied as it is.
    if (!escaped)
        return std::string(raw);
    std::string out;
    out.reserve(raw.size());
    walk_string(
        raw, [&](std::string_view run) { out += run; },
        [&](long cp, std::string_view) {
            vor::append_utf8(out, cp < 0 ? 0xFFFD : static_cast<char32_t>(cp));
        });
    return out;
}

// Builds the ordered tree: a repeated key keeps its first position and its last value.
class TreeSink {
  public:
    // Holds the whole value after read_document returns; a scalar document is stored here directly
    // by place().
    Json root;

    void null_value() { place(Json(nullptr)); }
    void boolean(bool b) { place(Json(b)); }
    void string(std::string_view raw, bool escaped) { place(Json(decode_string(raw, escaped))); }

    // Integers try int64 when negative and uint64 otherwise, and fall back to double when they
    // overflow: 18446744073709551616 (2^64) becomes the double 1.8446744073709552e19. Because "-0"
    // parses as the int64 0, its sign is lost in the tree.
    void number(std::string_view text, bool integer, size_t offset) {
        const char* first = text.data();
        const char* last = first + text.size();
        bool negative = text[0] == '-';
        if (integer) {
            if (negative) {
                std::int64_t v = 0;
                auto r = std::from_chars(first, last, v);
                if (r.ec == std::errc() && r.ptr == last) {
                    place(Json(v));
                    return;
                }
            } else {
                std::uint64_t v = 0;
                auto r = std::from_chars(first, last, v);
                if (r.ec == std::errc() && r.ptr == last) {
                    place(Json(v));
                    return;
                }
            }
        }
        double d = 0;
        auto r = std::from_chars(first, last, d);
        // std::from_chars leaves `d` untouched when the result is out of range, which is why zero
        // is assigned explicitly. With an exponent, "1e-400" gives 0.0, "-1e-400" gives -0.0, and
        // "1e400" raises the error at the number's start.
        if (r.ec == std::errc::result_out_of_range) {
            // Underflow reads as zero; overflow has no double.
            bool tiny = false;
            for (const char* p = first; p < last; ++p)
                if (*p == 'e' || *p == 'E')
                    tiny = p + 1 < last && p[1] == '-';
            if (!tiny)
                throw ReadError{"number out of range", offset};
            d = negative ? -0.0 : 0.0;
        }
        place(Json(d));
    }

    void begin_array() { open(Json::array(), false); }
    void end_array() { frames_.pop_back(); }
    void begin_object() { open(Json::object(), true); }
    void end_object() { frames_.pop_back(); }

    // A new key is appended with a null placeholder, and `slot` records where the coming value
    // goes. A repeated key sets `slot` to the existing member, so place() overwrites its value
    // while it keeps its first position.
    void key(std::string_view raw, bool escaped, size_t) {
        Frame& f = frames_.back();
        auto& members = object_members(*f.node);
        std::string key = decode_string(raw, escaped);
        constexpr size_t linear_limit = 16;
        size_t found = members.size();
        // Up to 16 members are compared in turn. The first lookup beyond that builds the hash
        // index from every member, and each new key is added to the index from then on, so the
        // index stays complete.
        if (members.size() <= linear_limit) {
            for (size_t i = 0; i < members.size(); ++i)
                if (members[i].first == key) {
                    found = i;
                    break;
                }
        } else {
            if (f.index.empty())
                for (size_t i = 0; i < members.size(); ++i)
                    f.index.emplace(members[i].first, i);
            auto it = f.index.find(key);
            if (it != f.index.end())
                found = it->second;
        }
        if (found == members.size()) {
            if (!f.index.empty())
                f.index.emplace(key, members.size());
            members.emplace_back(std::move(key), Json());
        }
        f.slot = found;
    }

  private:
    // One open container. `node` points at the container inside its parent, and it stays valid
    // because nothing is added to an enclosing container while a deeper one is open.
    struct Frame {
        Json* node;
        bool object;
        size_t slot = 0;                               // the member the next value goes to
        std::unordered_map<std::string, size_t> index; // filled once an object grows large
    };
    std::vector<Frame> frames_;

    // ordered_json's object type, nlohmann::ordered_map, derives from a std::vector of key and
    // value pairs. Casting to that vector gives indexed access and appending without the map's own
    // linear key search.
    static Json::object_t::Container& object_members(Json& object) {
        return static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
    }

    // Returns where the value landed, so that open() can track a new container in place; at top
    // level the value becomes the root.
    Json* place(Json value) {
        if (frames_.empty()) {
            root = std::move(value);
            return &root;
        }
        Frame& f = frames_.back();
        if (!f.object) {
            auto& items = f.node->get_ref<Json::array_t&>();
            items.push_back(std::move(value));
            return &items.back();
        }
        Json& slot = object_members(*f.node)[f.slot].second;
        slot = std::move(value);
        return &slot;
    }

    // The empty container is placed first and its frame then points at that stored copy, not at
    // the argument.
    void open(Json container, bool object) {
        Json* node = place(std::move(container));
        frames_.push_back(Frame{node, object, 0, {}});
    }
};

// The decimal value of a JSON number text: sign, significant digits without leading or
// trailing zeros, and the power of ten of the last of them.
struct Decimal {
    bool negative = false;
    std::string digits;
    long long exponent = 0;

    // For example, "1.50" collects the digits "150" with two fraction digits, giving an exponent
    // of -2; stripping the trailing zero then gives "15" with an exponent of -1, the same as
    // "1.5". "1.5e3" gives "15" with an exponent of 2.
    explicit Decimal(std::string_view text) {
        size_t i = 0;
        if (i < text.size() && text[i] == '-') {
            negative = true;
            ++i;
        }
        long long fraction_digits = 0;
        bool in_fraction = false;
        for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
            if (text[i] == '.') {
                in_fraction = true;
                continue;
            }
            if (in_fraction)
                ++fraction_digits;
            // Leading zeros are dropped from the digits but still counted as fraction digits, so
            // "0.05" gives "5" with an exponent of -2.
            if (digits.empty() && text[i] == '0')
                continue; // leading zeros
            digits += text[i];
        }
        long long written = 0;
        if (i < text.size()) {
            ++i;
            bool minus = i < text.size() && text[i] == '-';
            if (i < text.size() && (text[i] == '-' || text[i] == '+'))
                ++i;
            constexpr long long cap = 1LL << 40; // far beyond any double; no overflow
            for (; i < text.size(); ++i)
                if (written < cap)
                    written = written * 10 + (text[i] - '0');
            if (minus)
                written = -written;
        }
        exponent = written - fraction_digits;
        while (!digits.empty() && digits.back() == '0') {
            digits.pop_back();
            ++exponent;
        }
        // Every zero compares the same whatever its exponent ("0e5" equals "0.00"), while
        // `negative` still tells "-0.0" from "0.0".
        if (digits.empty())
            exponent = 0;
    }

    bool operator==(const Decimal&) const = default;
};

// A finite double in the shortest form that reads back to it, laid out as the tree writer
// lays out doubles: plain digits with ".0" or a decimal point while the decimal exponent is
// from -4 to 15, otherwise d.ddde+XX.
std::string shortest_double(double d) {
    char sci[40];
    // Scientific to_chars without a precision gives the shortest digits that read back to the same
    // double, such as "1.2345e+03". The input must be finite, since "inf" or "nan" has no 'e' to
    // split at.
    auto r = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific);
    std::string_view s(sci, static_cast<size_t>(r.ptr - sci));
    std::string out;
    if (s[0] == '-') {
        out += '-';
        s.remove_prefix(1);
    }
    size_t e = s.find('e');
    std::string digits;
    for (char c : s.substr(0, e))
        if (c != '.')
            digits += c;
    int exp10 = 0;
    // The '+' is skipped because std::from_chars for integers does not accept a leading plus sign.
    std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), exp10);
    const int k = static_cast<int>(digits.size());
    const int n = exp10 + 1; // where the decimal point falls, counted from the first digit
    constexpr int min_exp = -4;
    constexpr int max_exp = 15;
    // Traced through the branches: 100.0 ("1e+02", k=1, n=3) gives "100.0"; 1234.5 (k=5, n=4)
    // gives "1234.5"; 0.001 (n=-2) gives "0.001"; and 0.00001 (n=-4) falls through to "1e-05".
    if (k <= n && n <= max_exp) {
        out += digits;
        out.append(static_cast<size_t>(n - k), '0');
        out += ".0";
    } else if (0 < n && n <= max_exp) {
        out.append(digits, 0, static_cast<size_t>(n));
        out += '.';
        out.append(digits, static_cast<size_t>(n));
    } else if (min_exp < n && n <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-n), '0');
        out += digits;
    } else {
        out += digits[0];
        if (k > 1) {
            out += '.';
            out.append(digits, 1);
        }
        int x = n - 1;
        out += x < 0 ? "e-" : "e+";
        if (x < 0)
            x = -x;
        if (x < 10)
            out += '0';
        out += std::to_string(x);
    }
    return out;
}

// Writes the pretty layout as the tokens arrive. Strings are transcoded from their source
// form: escapes of characters that need none become the characters, a surrogate escape
// without its partner stays as written (lower-case digits). A number that the shortest double
// form would change keeps its source text. A repeated key in one object fails.
class PrettySink {
  public:
    explicit PrettySink(std::string& out) : out_(out) {}

    void null_value() {
        before_value();
        out_ += "null";
    }
    void boolean(bool b) {
        before_value();
        out_ += b ? "true" : "false";
    }
    void string(std::string_view raw, bool escaped) {
        before_value();
        out_ += '"';
        append_string(raw, escaped);
        out_ += '"';
    }
    void number(std::string_view text, bool integer, size_t) {
        before_value();
        // Integers are always copied as written, so "-0" and digits beyond 64 bits survive.
        if (!integer) {
            double d = 0;
            auto r = std::from_chars(text.data(), text.data() + text.size(), d);
            if (r.ec == std::errc()) {
                std::string shortest = shortest_double(d);
                // The shortest form replaces the text only when both denote the same decimal:
                // "1.50" becomes "1.5", but "0.1000000000000000000001" reads as the double 0.1,
                // whose form "0.1" differs, so the text is kept. Out-of-range text such as "1e400"
                // fails from_chars and is also kept, whereas parse() rejects it.
                if (Decimal(shortest) == Decimal(text)) {
                    out_ += shortest;
                    return;
                }
            }
        }
        out_ += text;
    }

    void begin_array() {
        before_value();
        out_ += '[';
        push(false);
    }
    void end_array() { close(']'); }
    void begin_object() {
        before_value();
        out_ += '{';
        push(true);
    }
    void end_object() { close('}'); }

    void key(std::string_view raw, bool escaped, size_t offset) {
        Frame& f = frames_[depth_ - 1];
        separator(f);
        out_ += '"';
        size_t at = out_.size();
        append_string(raw, escaped);
        // The offset must fit the 31-bit field of a table slot, which INT32_MAX is the largest
        // value of.
        if (at - f.start > INT32_MAX)
            throw ReadError{"object too large", offset};
        std::string_view name(out_.data() + at, out_.size() - at);
        if (!f.keys.insert(out_, f.start, static_cast<uint32_t>(at - f.start), name))
            throw ReadError{"duplicate key \"" + std::string(name) + "\"", offset};
        out_ += "\": ";
    }

  private:
    // The keys of one object, found where they were written in the output: each is named by
    // its offset from the object's start there and ends at the next quotation mark (a written
    // key holds none unescaped). Searched in turn while few, then hashed into an
    // open-addressing table of small slots: the table is the only memory a large object
    // costs besides its text.
    class KeySet {
      public:
        void clear() {
            few_count_ = 0;
            // A large table is given back rather than wiped, so that many small objects after
            // a large one at the same depth stay cheap.
            if (!slots_.empty())
                slots_ = {};
            count_ = 0;
        }

        // `key` was just written at `offset` from `start` in `out`; false when it repeats.
        bool insert(const std::string& out, size_t start, uint32_t offset, std::string_view key) {
            // Reads a stored key from the output up to the next quote; for the key just written no
            // closing quote exists yet, so find returns npos and the view runs to the end of
            // `out`.
            auto written = [&](uint32_t at) {
                std::string_view rest(out.data() + start + at, out.size() - start - at);
                return rest.substr(0, rest.find('"'));
            };
            // The first 16 keys are compared one by one against their offsets.
            if (few_count_ < few_.size()) {
                for (size_t i = 0; i < few_count_; ++i)
                    if (written(few_[i]) == key)
                        return false;
                few_[few_count_++] = offset;
                return true;
            }
            // The 17th key moves all 16 stored offsets into a 64-slot table, so count_ starts at
            // 16.
            if (slots_.empty()) {
                slots_.assign(64, Slot{});
                for (uint32_t at : few_)
                    place(hash_of(written(at)), at);
                count_ = few_.size();
            }
            uint32_t hash = hash_of(key);
            size_t mask = slots_.size() - 1;
            for (size_t i = hash & mask; slots_[i].used; i = (i + 1) & mask)
                if (slots_[i].hash == hash && written(slots_[i].offset) == key)
                    return false;
            // The new key is counted before it is placed, and the table doubles once it would be
            // more than half full: with 64 slots the 33rd key grows it to 128. Sizes therefore
            // stay powers of two, which the mask needs, and probing always finds a free slot.
            if (2 * ++count_ > slots_.size()) {
                std::vector<Slot> old = std::move(slots_);
                slots_.assign(2 * old.size(), Slot{});
                for (const Slot& slot : old)
                    if (slot.used)
                        place(slot.hash, slot.offset);
            }
            place(hash, offset);
            return true;
        }

      private:
        // A hash, an offset of at most 31 bits and a used flag, packed into eight bytes.
        struct Slot {
            uint32_t hash = 0;
            uint32_t offset : 31 = 0;
            uint32_t used : 1 = 0;
        };
        std::array<uint32_t, 16> few_{};
        size_t few_count_ = 0;
        std::vector<Slot> slots_;
        size_t count_ = 0;

        static uint32_t hash_of(std::string_view key) {
            return static_cast<uint32_t>(std::hash<std::string_view>{}(key));
        }

        // Linear probing from the hash's low bits; there is no deletion, so clear() is the only
        // way entries go.
        void place(uint32_t hash, uint32_t offset) {
            size_t mask = slots_.size() - 1;
            size_t i = hash & mask;
            while (slots_[i].used)
                i = (i + 1) & mask;
            slots_[i] = Slot{hash, offset, 1};
        }
    };

    // `count` is the number of members or items written so far; it picks ",\n" or "\n" before the
    // next one, and whether the closing bracket goes on a line of its own.
    struct Frame {
        bool object = false;
        size_t count = 0;
        size_t start = 0; // where the container begins in the output
        KeySet keys;
    };
    std::string& out_;
    std::vector<Frame> frames_; // reused from one container to the next at the same depth
    size_t depth_ = 0;

    // A frame reused at the same depth keeps its KeySet memory; only object frames clear their
    // keys, since arrays never use them.
    void push(bool object) {
        if (depth_ == frames_.size())
            frames_.emplace_back();
        Frame& f = frames_[depth_++];
        f.object = object;
        f.count = 0;
        f.start = out_.size();
        if (object)
            f.keys.clear();
    }

    // depth_ is decremented first, so the closing bracket lines up with its parent's indentation.
    // "[1]" becomes "[\n  1\n]", and an empty container stays "[]" or "{}".
    void close(char bracket) {
        size_t count = frames_[--depth_].count;
        if (count) {
            out_ += '\n';
            out_.append(2 * depth_, ' ');
        }
        out_ += bracket;
    }

    void separator(Frame& f) {
        out_ += f.count++ ? ",\n" : "\n";
        out_.append(2 * depth_, ' ');
    }

    // Inside an object the separator was already written by key(), so a member's value adds
    // nothing before itself.
    void before_value() {
        if (depth_ && !frames_[depth_ - 1].object)
            separator(frames_[depth_ - 1]);
    }

    void append_control(unsigned c) {
        static constexpr char hex[] = "0123456789abcdef";
        switch (c) {
        case '\b':
            out_ += "\\b";
            return;
        case '\f':
            out_ += "\\f";
            return;
        case '\n':
            out_ += "\\n";
            return;
        case '\r':
            out_ += "\\r";
            return;
        case '\t':
            out_ += "\\t";
            return;
        default:
            out_ += "\\u00";
            out_ += hex[c >> 4];
            out_ += hex[c & 0xF];
        }
    }

    void append_string(std::string_view raw, bool escaped) {
        if (!escaped) {
            out_ += raw; // no quote, backslash or control character: the reader checked
            return;
        }
        walk_string(
            raw, [&](std::string_view run) { out_ += run; },
            [&](long cp, std::string_view source) {
                if (cp < 0) { // no character stands for it: the escape stays, in lower case
                    for (char c : source)
                        out_ += (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
                } else if (cp < 0x20) {
                    append_control(static_cast<unsigned>(cp));
                } else if (cp == '"' || cp == '\\') {
                    out_ += '\\';
                    out_ += static_cast<char>(cp);
                } else {
                    vor::append_utf8(out_, static_cast<char32_t>(cp));
                }
            });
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
        TreeSink sink;
        Reader<TreeSink>(text, sink).read_document();
        // Nothing is returned on failure, since a partly built tree is dropped with the sink.
        return std::move(sink.root);
    } catch (const ReadError& e) {
        return err(e.description + position_text(text, e.offset));
    }
}

namespace {

// Raw text travels as a binary value with this subtype; the reader never makes binary values.
constexpr std::uint64_t raw_subtype = 0x4A53; // "JS"

// A full walk of the subtree that stops at the first raw value; dump_into repeats it at each level
// it descends through.
bool contains_raw(const Json& value) {
    if (is_raw(value))
        return true;
    if (value.is_object()) {
        for (const auto& [key, member] : value.items())
            if (contains_raw(member))
                return true;
    } else if (value.is_array()) {
        for (const auto& item : value)
            if (contains_raw(item))
                return true;
    }
    return false;
}

// Has three cases: a raw value is copied, a subtree without raw values goes to the library's dump,
// and any other container is walked member by member. An indent of -1 means compact.
void dump_into(std::string& out, const Json& value, int indent, int depth) {
    if (is_raw(value)) {
        // Room for the rest of a record around a long raw text, so that it is copied once.
        const std::string_view text = raw_text(value);
        if (out.capacity() < out.size() + text.size())
            out.reserve(out.size() + text.size() + 4096);
        out += text;
        return;
    }
    if (!contains_raw(value)) {
        // Passing false for ensure_ascii writes non-ASCII as itself. With the replace handler,
        // invalid UTF-8 is written as U+FFFD rather than raising the library's exception.
        std::string text = value.dump(indent, ' ', false, Json::error_handler_t::replace);
        if (indent >= 0 && depth > 0) {
            // Re-indent the nested value's lines to its depth.
            const std::string pad(static_cast<size_t>(indent * depth), ' ');
            // Each newline in dumped text is a layout break, since line breaks inside strings are
            // escaped. Padding after each one moves the value to its depth: at depth 1 with indent
            // 2, "{\n  \"a\": 1\n}" becomes "{\n    \"a\": 1\n  }".
            for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
                text.insert(at + 1, pad);
        }
        out += text;
        return;
    }
    const bool pretty = indent >= 0;
    auto newline = [&](int d) {
        if (!pretty)
            return;
        out += '\n';
        out.append(static_cast<size_t>(indent * d), ' ');
    };
    const bool object = value.is_object();
    out += object ? '{' : '[';
    bool first = true;
    auto item = [&](const std::string* key, const Json& member) {
        if (!first)
            out += ',';
        first = false;
        newline(depth + 1);
        if (key) {
            // The key is dumped as a string value so that its escaping matches the library's own
            // output.
            out += Json(*key).dump(-1, ' ', false, Json::error_handler_t::replace);
            out += pretty ? ": " : ":";
        }
        dump_into(out, member, indent, depth + 1);
    };
    if (object) {
        for (const auto& [key, member] : value.items())
            item(&key, member);
    } else {
        for (const auto& member : value)
            item(nullptr, member);
    }
    // An empty container gets no line break, so it is written as "{}" or "[]".
    if (!first)
        newline(depth);
    out += object ? '}' : ']';
}

// Escapes of the JSON writer for valid UTF-8: only '"', '\\' and control characters; 0 for a
// byte written as itself, else the length of its escape.
struct EscapeTable {
    // Bytes from 0x80 upward and 0x7F map to 0, so UTF-8 sequences are copied unchanged; for
    // example '\n' maps to 2 and 0x01 to 6.
    std::uint8_t len[256] = {};
    constexpr EscapeTable() {
        for (int c = 0; c < 0x20; ++c)
            len[c] = 6; // \u00XX
        for (unsigned char c : {'"', '\\', '\b', '\f', '\n', '\r', '\t'})
            len[c] = 2;
    }
};
constexpr EscapeTable escapes;

char* put(char* out, std::string_view s) {
    std::memcpy(out, s.data(), s.size());
    return out + s.size();
}

} // namespace

size_t string_size(std::string_view text) {
    size_t n = text.size() + 2;
    for (unsigned char c : text)
        if (escapes.len[c])
            n += escapes.len[c] - 1;
    return n;
}

// The caller's buffer must hold string_size(text) bytes. Stretches without escapes are copied in
// one memcpy each, and the escapes are the same as the table's lengths.
char* write_string(char* out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    *out++ = '"';
    size_t plain_from = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!escapes.len[c])
            continue;
        out = put(out, text.substr(plain_from, i - plain_from));
        plain_from = i + 1;
        *out++ = '\\';
        switch (c) {
        case '"':
            *out++ = '"';
            break;
        case '\\':
            *out++ = '\\';
            break;
        case '\b':
            *out++ = 'b';
            break;
        case '\f':
            *out++ = 'f';
            break;
        case '\n':
            *out++ = 'n';
            break;
        case '\r':
            *out++ = 'r';
            break;
        case '\t':
            *out++ = 't';
            break;
        default:
            out = put(out, "u00");
            *out++ = hex[c >> 4];
            *out++ = hex[c & 0xF];
        }
    }
    out = put(out, text.substr(plain_from));
    *out++ = '"';
    return out;
}

// The bytes are copied into the binary value, so the view need not outlive the call.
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

// The view points into the value's own bytes, so it is valid only while that value is unchanged; a
// value that is not raw gives an empty view.
std::string_view raw_text(const Json& value) {
    if (!is_raw(value))
        return {};
    const auto& bytes = value.get_binary();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void append_compact(std::string& out, const Json& value) {
    dump_into(out, value, -1, 0);
}

Result<std::string> reformat_pretty(std::string_view text) {
    std::string out;
    // Only a guess at the grown size, to save most reallocations; text that expands further simply
    // grows the string.
    out.reserve(text.size() + text.size() / 2 + 16);
    try {
        PrettySink sink(out);
        Reader<PrettySink>(text, sink).read_document();
    } catch (const ReadError& e) {
        // Whatever was written before the error is discarded with `out`.
        return err(e.description + position_text(text, e.offset));
    }
    return out;
}

std::string write_compact(const Json& value) {
    // A top-level raw value is returned as its text at once, without the reserve in dump_into.
    if (is_raw(value))
        return std::string(raw_text(value));
    std::string out;
    append_compact(out, value);
    return out;
}

std::string describe(const Json& v) {
    // Numbers and strings are shown as the compact writer writes them, quotes included for
    // strings; binary values, raw ones among them, fall under "value".
    switch (v.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return "integer `" + write_compact(v) + "`";
    case Json::value_t::number_float:
        return "floating point `" + write_compact(v) + "`";
    case Json::value_t::string:
        return "string " + write_compact(v);
    case Json::value_t::array:
        return "sequence";
    case Json::value_t::object:
        return "map";
    default:
        return "value";
    }
}

std::string write_pretty(const Json& value) {
    std::string out;
    dump_into(out, value, 2, 0);
    return out;
}

void append_member(Json& object, std::string key, Json value) {
    // Anything other than an object, null included, is replaced by an empty object first, so its
    // earlier content is dropped.
    if (!object.is_object())
        object = Json::object();
    // Calls the vector's own emplace_back, which skips ordered_map's key search; a key already
    // present is stored a second time.
    object.get_ref<Json::object_t&>().Container::emplace_back(std::move(key), std::move(value));
}

} // namespace vor::json
