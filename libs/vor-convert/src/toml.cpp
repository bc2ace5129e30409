// TOML reading (every table's keys sorted) and a pretty writer: key/value lines first, then
// tables and arrays of tables, arrays over several lines.
#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

#include <toml++/toml.h>

#include "detail.hpp"

namespace vor::convert::detail {
namespace {

// ---------------------------------------------------------------------------------------------
// Reading

struct TooDeep {};

// Text of a toml++ value as its stream operator writes it; used for dates and times.
template <class T> std::string printed(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// Converts a parsed TOML node into the value tree, recursing once per nested table or array; the
// depth limit throws TooDeep, which read_toml turns into an error.
Json from_node(const toml::node& n, int depth) {
    if (const auto* t = n.as_table()) {
        if (depth >= vor::json::max_depth)
            throw TooDeep{};
        // Keys are gathered and sorted by bytes before insertion, so output key order does not
        // depend on the order in the source.
        std::vector<std::pair<std::string_view, const toml::node*>> members;
        for (const auto& [k, v] : *t)
            members.emplace_back(k.str(), &v);
        std::sort(members.begin(), members.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        Json obj = Json::object();
        for (const auto& [k, v] : members)
            vor::json::append_member(obj, std::string(k), from_node(*v, depth + 1));
        return obj;
    }
    if (const auto* a = n.as_array()) {
        if (depth >= vor::json::max_depth)
            throw TooDeep{};
        Json arr = Json::array();
        for (const auto& v : *a)
            arr.push_back(from_node(v, depth + 1));
        return arr;
    }
    if (const auto* s = n.as_string())
        return Json(s->get());
    // Non-negative integers become unsigned, so JSON output prints them the same way; kind_word
    // reads them as "u64".
    if (const auto* i = n.as_integer()) {
        const std::int64_t v = i->get();
        return v < 0 ? Json(v) : Json(static_cast<std::uint64_t>(v));
    }
    // Infinities and NaN have no JSON form and become null, which write_toml then refuses as the
    // unit type.
    if (const auto* f = n.as_floating_point()) {
        const double d = f->get();
        return std::isfinite(d) ? Json(d) : Json(nullptr);
    }
    if (const auto* b = n.as_boolean())
        return Json(b->get());
    // Dates and times travel as their TOML text.
    if (const auto* d = n.as_date())
        return Json(printed(d->get()));
    if (const auto* t = n.as_time())
        return Json(printed(t->get()));
    if (const auto* dt = n.as_date_time())
        return Json(printed(dt->get()));
    // Any other node kind becomes null.
    return Json(nullptr);
}

// Line `line` (counting from 1) of `text`, without its line break or a trailing carriage return;
// empty if the text has fewer lines.
std::string_view line_of(std::string_view text, std::size_t line) {
    std::size_t start = 0;
    for (std::size_t l = 1; l < line; ++l) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos)
            return {};
        start = nl + 1;
    }
    std::size_t end = text.find('\n', start);
    std::string_view s =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!s.empty() && s.back() == '\r')
        s.remove_suffix(1);
    return s;
}

// "TOML parse error at line L, column C", the line with a caret under the column, the description.
std::string parse_report(std::string_view text, const toml::parse_error& e) {
    const auto& pos = e.source().begin;
    // A zero line or column is taken as 1, so the caret padding of column - 1 cannot wrap around.
    const std::size_t line = pos.line == 0 ? 1 : pos.line;
    const std::size_t column = pos.column == 0 ? 1 : pos.column;
    const std::string number = std::to_string(line);
    const std::string gutter(number.size(), ' ');
    std::string out =
        "TOML parse error at line " + number + ", column " + std::to_string(column) + "\n";
    out += gutter + " |\n";
    out += number + " | ";
    out += line_of(text, line);
    out += "\n" + gutter + " | " + std::string(column - 1, ' ') + "^\n";
    out += e.description();
    out += "\n";
    return out;
}

// ---------------------------------------------------------------------------------------------
// Writing

struct Unsupported {
    std::string message;
};

// Word naming a value's kind in the "unsupported ... type" message; object and any other kind fall
// to "map".
const char* kind_word(const Json& v) {
    switch (v.type()) {
    case Json::value_t::null:
        return "unit";
    case Json::value_t::boolean:
        return "bool";
    case Json::value_t::string:
        return "str";
    case Json::value_t::array:
        return "array";
    case Json::value_t::number_float:
        return "f64";
    case Json::value_t::number_integer:
        // Negative signed integers report as i64; non-negative ones read as u64, as from_node
        // would have produced them.
        return v.get<std::int64_t>() < 0 ? "i64" : "u64";
    case Json::value_t::number_unsigned:
        return "u64";
    default:
        return "map";
    }
}

// TOML has no null, and its integers are signed 64-bit.
void check_values(const Json& v) {
    // The first unsupported value found, in member order, ends the check with its message.
    if (v.is_null())
        throw Unsupported{"unsupported unit type"};
    // Values above the signed 64-bit maximum are rejected; for example, 9223372036854775808
    // produces "integer out of range for TOML: 9223372036854775808".
    if (v.is_number_unsigned() &&
        v.get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        throw Unsupported{"integer out of range for TOML: " +
                          std::to_string(v.get<std::uint64_t>())};
    if (v.is_object())
        for (const auto& [k, child] : v.items())
            check_values(child);
    else if (v.is_array())
        for (const auto& child : v)
            check_values(child);
}

// Writes `s` as a TOML basic string, escaping quote, backslash and the common control characters
// by name.
void append_basic_string(std::string& out, std::string_view s) {
    static constexpr char digits[] = "0123456789ABCDEF";
    out += '"';
    for (std::size_t pos = 0; pos < s.size();) {
        const std::size_t start = pos;
        const int cp = next_code_point(s, pos);
        // Inside this switch, continue moves on to the next code point; pos has already advanced
        // past it.
        switch (cp) {
        case -1:
            out += "\xEF\xBF\xBD";
            continue; // bytes that are not UTF-8
        case '"':
            out += "\\\"";
            continue;
        case '\\':
            out += "\\\\";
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
        case '\f':
            out += "\\f";
            continue;
        case '\r':
            out += "\\r";
            continue;
        default:
            break;
        }
        if (cp < 0x20 || cp == 0x7F) {
            out += "\\u00";
            out += digits[cp >> 4];
            out += digits[cp & 0xF];
        } else {
            out.append(s.substr(start, pos - start));
        }
    }
    out += '"';
}

void append_key(std::string& out, std::string_view key) {
    // Only non-empty keys made of letters, digits, "_" and "-" stay bare; any other key, including
    // an empty one, is quoted.
    const bool bare = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
    if (bare)
        out.append(key);
    else
        append_basic_string(out, key);
}

// Writes a value on one line: arrays as [a, b] and objects as { k = v }. Null never reaches here,
// because write_toml's value check runs first.
void append_inline(std::string& out, const Json& v) {
    switch (v.type()) {
    case Json::value_t::boolean:
        out += v.get<bool>() ? "true" : "false";
        break;
    case Json::value_t::string:
        append_basic_string(out, v.get_ref<const std::string&>());
        break;
    case Json::value_t::array: {
        out += '[';
        bool first = true;
        for (const auto& child : v) {
            if (!first)
                out += ", ";
            first = false;
            append_inline(out, child);
        }
        out += ']';
        break;
    }
    case Json::value_t::object: {
        if (v.empty()) {
            out += "{}";
            break;
        }
        out += "{ ";
        bool first = true;
        for (const auto& [k, child] : v.items()) {
            if (!first)
                out += ", ";
            first = false;
            append_key(out, k);
            out += " = ";
            append_inline(out, child);
        }
        out += " }";
        break;
    }
    // Numbers are written as the JSON writer prints them.
    default:
        out += vor::json::write_compact(v);
        break; // numbers as the JSON writer has them
    }
}

// Only a non-empty array whose elements are all objects counts; an empty array is written as a
// plain value, [].
bool is_array_of_tables(const Json& v) {
    return v.is_array() && !v.empty() &&
           std::all_of(v.begin(), v.end(), [](const Json& e) { return e.is_object(); });
}
bool is_table_like(const Json& v) {
    return v.is_object() || is_array_of_tables(v);
}

// Every header except the first line of output gets a blank line before it.
void append_header(std::string& out, const std::string& path, bool array) {
    if (!out.empty())
        out += '\n';
    out += array ? "[[" : "[";
    out += path;
    out += array ? "]]\n" : "]\n";
}

// Writes one table in two passes. Plain values come first, so they belong to this table before any
// sub-header opens another. Sub-tables and arrays of tables follow, each under its dotted path,
// with keys quoted as needed.
void write_table(std::string& out, const std::string& path, const Json& table) {
    for (const auto& [k, v] : table.items()) {
        if (is_table_like(v))
            continue;
        append_key(out, k);
        out += " = ";
        // Non-empty arrays of values span lines, one element per line with a trailing comma: "a =
        // [\n    1,\n    2,\n]".
        if (v.is_array() && !v.empty()) {
            out += "[\n";
            for (const auto& e : v) {
                out += "    ";
                append_inline(out, e);
                out += ",\n";
            }
            out += "]";
        } else {
            append_inline(out, v);
        }
        out += '\n';
    }
    for (const auto& [k, v] : table.items()) {
        if (!is_table_like(v))
            continue;
        // For example, key "b c" under path "a" gives the path a."b c".
        std::string child = path;
        if (!child.empty())
            child += '.';
        append_key(child, k);
        if (v.is_object()) {
            // A table holding only tables is defined by its children's headers.
            const bool only_tables =
                !v.empty() &&
                std::all_of(v.begin(), v.end(), [](const Json& e) { return is_table_like(e); });
            // An empty object is not "only tables", so it still gets a header such as [x] and is
            // not lost.
            if (!only_tables)
                append_header(out, child, false);
            write_table(out, child, v);
        } else {
            // Each element gets its own [[path]] header followed by its contents.
            for (const auto& element : v) {
                append_header(out, child, true);
                write_table(out, child, element);
            }
        }
    }
}

// The longest run of keys joined by dots (a.b."c".d has three dots), outside comments and with
// strings read as keys. Each dot nests a table one level deeper; the reader recurses once per
// level, so a long enough run would exhaust the stack.
std::size_t longest_dotted_run(std::string_view text) {
    // Example: "a.b.c = 1" counts 2. Dots in values such as 1.5 count too, which can only raise
    // the count.
    std::size_t longest = 0;
    std::size_t dots = 0;
    auto is_key_char = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-' || c == ' ' || c == '\t';
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // Dots count towards the run, and key characters and skipped strings keep it going.
        if (c == '.') {
            longest = std::max(longest, ++dots);
            ++i;
        } else if (is_key_char(c)) {
            ++i;
        } else if (c == '"' || c == '\'') {
            // Skip the string, single-line or multi-line; a key string keeps the run going.
            const bool multi = text.substr(i, 3) == std::string_view(c == '"' ? "\"\"\"" : "'''");
            // Three quotes open a multi-line string; the closing delimiter must match the opening
            // one.
            const std::size_t quote = multi ? 3 : 1;
            std::size_t j = i + quote;
            for (;;) {
                if (j >= text.size())
                    return longest;
                // A backslash in a basic string skips the escaped character, so \" does not close
                // the string.
                if (c == '"' && text[j] == '\\') {
                    j += 2;
                    continue;
                }
                // A single-line string ends at a line break; the loop then sees the line break,
                // which resets the run.
                if (!multi && text[j] == '\n')
                    break;
                // If the closing quote is never found, the scan stops with the longest run so far.
                if (text.substr(j, quote) == text.substr(i, quote)) {
                    j += quote;
                    break;
                }
                ++j;
            }
            i = j;
        } else if (c == '#') {
            // Skips a comment up to its line break, which then resets the run.
            const std::size_t nl = text.find('\n', i);
            i = nl == std::string_view::npos ? text.size() : nl;
        } else {
            // Any other character, such as "=", "[" or a line break, ends the run.
            dots = 0;
            ++i;
        }
    }
    return longest;
}

} // namespace

vor::Result<Json> read_toml(std::string_view text) {
    // Runs before parsing, because the parser would nest one level per dot before from_node could
    // enforce the depth limit.
    if (longest_dotted_run(text) >= static_cast<std::size_t>(vor::json::max_depth))
        return vor::err(std::string("recursion limit exceeded"));
    // Parse errors become the caret report, and over-deep nesting of tables or arrays becomes the
    // same recursion message as the pre-check.
    try {
        toml::table table = toml::parse(text);
        return from_node(table, 0);
    } catch (const toml::parse_error& e) {
        return vor::err(parse_report(text, e));
    } catch (const TooDeep&) {
        return vor::err(std::string("recursion limit exceeded"));
    }
}

vor::Result<std::string> write_toml(const Json& value) {
    // The document root must be a table; for example, an array root gives "unsupported array
    // type".
    if (!value.is_object())
        return vor::err(std::string("unsupported ") + kind_word(value) + " type");
    try {
        // Every value is checked before any output is written, so a failure never leaves partial
        // output.
        check_values(value);
    } catch (const Unsupported& e) {
        return vor::err(e.message);
    }
    std::string out;
    // An empty path writes the root's values with no header.
    write_table(out, "", value);
    return out;
}

} // namespace vor::convert::detail
