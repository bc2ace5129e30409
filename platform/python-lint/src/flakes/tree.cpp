/*
 * Copies a tree-sitter-python parse tree into flat arrays and offers cheap navigation and
 * string-literal reading over the copy. A FlatTree is built either from a whole tree or from an
 * older FlatTree plus an edit, both through vor::flat_tree, with Traits telling it how one TSNode
 * becomes an Item. Each build then numbers every item's position among its siblings. The Node
 * helpers below (type, field, named_children, unparen, string_parts) read only the items and kids
 * arrays, and look up symbol and field names in the Python grammar once. string_literal reads a
 * string node's prefix and body from the source text and decodes escapes; py_repr quotes a value
 * back the way Python's repr does.
 */
#include "tree.hpp"

#include "vor/flat_tree.hpp"
#include "vor/hex.hpp"
#include "vor/utf8_encode.hpp"

#include <algorithm>
#include <unordered_map>

namespace vor::python_lint::detail::flakes {

namespace {

// The one grammar every lookup here uses; the symbol and field ids stored in items come from it,
// so the name tables built from it line up with them.
const TSLanguage* python() {
    return tree_sitter_python();
}

} // namespace

// The adapter that vor::flat_tree calls to turn a TSNode into an Item and to read or set an item's
// symbol and field. make value-initializes the item, so first_child, child_count, subtree_end and
// index start at zero and are not filled here.
struct Traits {
    // The parent is an index into items passed by the caller, since an Item links to other items
    // by index rather than by TSNode.
    FlatTree::Item make(TSNode n, TSFieldId field, std::uint32_t parent) const {
        FlatTree::Item item{};
        item.start = ts_node_start_byte(n);
        item.end = ts_node_end_byte(n);
        item.row = ts_node_start_point(n).row;
        item.parent = parent;
        item.symbol = ts_node_symbol(n);
        item.field = field;
        item.named = ts_node_is_named(n);
        item.error = ts_node_is_error(n);
        item.missing = ts_node_is_missing(n);
        item.has_error = ts_node_has_error(n);
        return item;
    }
    TSSymbol symbol(const FlatTree::Item& item) const { return item.symbol; }
    void set_field(FlatTree::Item& item, TSFieldId field) const { item.field = field; }
};

// number_siblings reads first_child and child_count, so it has to run after flatten has filled
// items and kids.
FlatTree::FlatTree(TSNode root) {
    vor::flat_tree::flatten(items, kids, root, Traits{});
    number_siblings();
}

// changed is moved into Reflatten, so the caller's vector is consumed; sibling indices are
// renumbered over every item afterwards, as in the fresh build.
FlatTree::FlatTree(TSNode root, const FlatTree& old, const TSInputEdit& edit,
                   std::vector<TSRange> changed) {
    Traits traits;
    vor::flat_tree::Reflatten<std::vector<Item>, Traits>(items, kids, old.items, old.kids, edit,
                                                         std::move(changed), traits)
        .run(root);
    number_siblings();
}

// Walks each item's slice of kids, [first_child, first_child + child_count), and stores each
// child's position in it; next_sibling depends on these. Example: an item whose kids entries are
// 5, 9, 12 gives items 5, 9 and 12 the indices 0, 1 and 2.
void FlatTree::number_siblings() {
    for (const Item& p : items)
        for (std::uint32_t i = 0; i < p.child_count; ++i)
            items[kids[p.first_child + i]].index = i;
}

// The name table is a function-local static, built on the first call from the grammar's symbol
// count. A null node and a symbol past the table both give an empty view, so is() is false for
// either.
std::string_view type(Node n) {
    // The names of the grammar's symbols, found once.
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> out;
        std::uint32_t count = ts_language_symbol_count(python());
        for (std::uint32_t i = 0; i < count; ++i)
            out.emplace_back(ts_language_symbol_name(python(), static_cast<TSSymbol>(i)));
        return out;
    }();
    if (n.null())
        return {};
    TSSymbol sym = symbol(n);
    return sym < names.size() ? names[sym] : std::string_view();
}

// Counts every named child, comments included, unlike named_children which leaves comments out.
std::uint32_t named_child_count(Node n) {
    std::uint32_t count = 0;
    each_child(n, [&](Node k) { count += is_named(k); });
    return count;
}

// i counts down only on named children while nothing is found yet; the postfix i-- means the child
// that sees i at 0 is kept. Example: children "(", a, ",", b, ")" with i = 1: a turns i from 1 to
// 0 and is skipped, b sees 0 and is returned. Fewer than i + 1 named children give a null Node.
Node named_child(Node n, std::uint32_t i) {
    Node out;
    each_child(n, [&](Node k) {
        if (out.null() && is_named(k) && i-- == 0)
            out = k;
    });
    return out;
}

// The cache is keyed by the pointer, not the characters, so equal names at different addresses get
// separate entries and a name must outlive the thread's use of it. thread_local gives each thread
// its own map. Returns the first child whose recorded field id matches.
Node field(Node n, const char* name) {
    // Field ids by name, looked up once per name (the names are string literals).
    static thread_local std::unordered_map<const char*, TSFieldId> ids;
    if (n.null())
        return Node{};
    auto it = ids.find(name);
    TSFieldId id;
    if (it != ids.end()) {
        id = it->second;
    } else {
        id = ts_language_field_id_for_name(python(), name,
                                           static_cast<std::uint32_t>(std::strlen(name)));
        ids.emplace(name, id);
    }
    // tree-sitter's lookup gives 0 for a name the grammar lacks; 0 is cached like any id, and
    // every later call with that name returns null here.
    if (!id)
        return Node{};
    std::uint32_t count = child_count(n);
    for (std::uint32_t i = 0; i < count; ++i) {
        Node k = child(n, i);
        if (k.item().field == id)
            return k;
    }
    return Node{};
}

// The full child count is only an upper bound for reserve; anonymous tokens and comment nodes are
// dropped.
std::vector<Node> named_children(Node n) {
    std::vector<Node> out;
    out.reserve(child_count(n));
    each_child(n, [&](Node k) {
        if (is_named(k) && !is(k, "comment"))
            out.push_back(k);
    });
    return out;
}

// Every child, punctuation and comments included.
std::vector<Node> children(Node n) {
    std::vector<Node> out;
    out.reserve(child_count(n));
    each_child(n, [&](Node k) { out.push_back(k); });
    return out;
}

// A concatenated_string yields only its "string" children; any other node, including one that is
// not a string, comes back alone in a one-element list.
std::vector<Node> string_parts(Node n) {
    std::vector<Node> parts;
    if (is(n, "concatenated_string")) {
        for (Node c : named_children(n))
            if (is(c, "string"))
                parts.push_back(c);
    } else {
        parts.push_back(n);
    }
    return parts;
}

// Strips one layer per pass, so ((x)) becomes x. A wrapper without exactly one named non-comment
// child is returned as it is; a null node is returned unchanged since is() is false for it.
Node unparen(Node n) {
    while (is(n, "parenthesized_expression")) {
        auto kids = named_children(n);
        if (kids.size() != 1)
            break;
        n = kids[0];
    }
    return n;
}

namespace {

// The value of a literal's body with its escape sequences decoded.
std::string decode(std::string_view body, bool bytes) {
    // One pass over the body. A backslash at the very end, or an escape this switch does not
    // recognise, is copied through with its letter, so unknown escapes survive in the value.
    std::string out;
    out.reserve(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        if (c != '\\' || i + 1 >= body.size()) {
            out += c;
            continue;
        }
        char e = body[++i];
        switch (e) {
        // Backslash-newline is dropped whole; for a CRLF line end the \r case also steps over the
        // \n.
        case '\n':
            break; // a line continuation
        case '\r':
            if (i + 1 < body.size() && body[i + 1] == '\n')
                ++i;
            break;
        case '\\':
        case '\'':
        case '"':
            out += e;
            break;
        case 'a':
            out += '\a';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'v':
            out += '\v';
            break;
        // Needs two hex digits after x: h is -1 when fewer than two characters remain, and l is
        // read only if h is valid. On failure "\x" is kept and the digits are then copied as plain
        // text. In a str the value becomes a code point in UTF-8 ("\xe9" gives two bytes for
        // U+00E9); in bytes it is the single byte 0xE9.
        case 'x': {
            int h = i + 2 < body.size() ? hex_value(body[i + 1]) : -1;
            int l = h >= 0 ? hex_value(body[i + 2]) : -1;
            if (l < 0) {
                out += '\\';
                out += e;
                break;
            }
            if (bytes)
                out += static_cast<char>(h * 16 + l);
            else
                vor::append_utf8(out, static_cast<std::uint32_t>(h * 16 + l));
            i += 2;
            break;
        }
        case 'u':
        case 'U': {
            std::size_t n = e == 'u' ? 4 : 8;
            std::uint32_t cp = 0;
            bool ok = !bytes && i + n < body.size();
            for (std::size_t k = 1; ok && k <= n; ++k) {
                int v = hex_value(body[i + k]);
                ok = v >= 0;
                cp = cp * 16 + static_cast<std::uint32_t>(std::max(v, 0));
            }
            if (!ok || cp > 0x10FFFF) {
                out += '\\';
                out += e;
                break;
            }
            vor::append_utf8(out, cp);
            i += n;
            break;
        }
        // Needs "{" right after N and some later "}"; the whole \N{...} becomes U+FFFD and i jumps
        // to the brace. In bytes the escape is kept as written.
        case 'N': {
            std::size_t close = body.find('}', i);
            if (bytes || i + 1 >= body.size() || body[i + 1] != '{' ||
                close == std::string_view::npos) {
                out += '\\';
                out += e;
                break;
            }
            vor::append_utf8(out, 0xFFFD); // the character's name is not looked up
            i = close;
            break;
        }
        default:
            // Up to three octal digits, counting e itself: "\101" gives 65, and "\18" stops at 8
            // with v = 1. Bytes keep only the low byte of v; a str takes v, at most 0o777 = 511,
            // as a code point.
            if (e >= '0' && e <= '7') {
                std::uint32_t v = static_cast<std::uint32_t>(e - '0');
                std::size_t k = 1;
                while (k < 3 && i + k < body.size() && body[i + k] >= '0' && body[i + k] <= '7')
                    v = v * 8 + static_cast<std::uint32_t>(body[i + k++] - '0');
                i += k - 1;
                if (bytes)
                    out += static_cast<char>(v & 0xFF);
                else
                    vor::append_utf8(out, v);
            } else {
                out += '\\';
                out += e;
            }
        }
    }
    return out;
}

// Decodes the UTF-8 sequence at i and moves i past it. The lead byte picks a length of 1 to 4; a
// stray continuation byte, an invalid lead, or a sequence cut off by the end is read as one code
// point equal to that byte. Continuation bytes are not checked, only their low six bits used.
// Example: C3 A9: (0xC3 >> 5) == 6 gives n = 2, cp = (0x03 << 6) | 0x29 = 0xE9.
std::uint32_t next_code_point(std::string_view s, std::size_t& i) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (i + n > s.size())
        n = 1;
    std::uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < n; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n;
    return cp;
}

// Python's str.isprintable() for the characters one meets in source files.
bool printable(std::uint32_t cp) {
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0xA0) || cp == 0xAD)
        return false;
    if ((cp >= 0x2000 && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202F) ||
        (cp >= 0x205F && cp <= 0x206F) || cp == 0x3000 || cp == 0xFEFF || cp == 0x1680 ||
        (cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0xE000 && cp <= 0xF8FF) || cp == 0xFFF9 ||
        cp == 0xFFFA || cp == 0xFFFB)
        return false;
    // Any code point not caught by the two tests above counts as printable.
    return true;
}

} // namespace

// Parts are read recursively and their values joined. The whole read fails if any part is not a
// readable string or if bytes and str parts are mixed; f_string is set if any part has it. A
// concatenation with no parts gives an empty str literal.
std::optional<StringLiteral> string_literal(std::string_view text, Node n) {
    if (is(n, "concatenated_string")) {
        StringLiteral out;
        bool first = true;
        for (Node part : named_children(n)) {
            auto s = string_literal(text, part);
            if (!s)
                return std::nullopt;
            if (!first && s->bytes != out.bytes)
                return std::nullopt;
            out.bytes = s->bytes;
            out.f_string = out.f_string || s->f_string;
            out.value += s->value;
            first = false;
        }
        return out;
    }
    if (!is(n, "string"))
        return std::nullopt;
    // A string node must have string_start first and string_end last; the body is the text between
    // them, so an f-string's interpolations are part of the body and decoded as plain text.
    std::uint32_t count = child_count(n);
    if (count < 2)
        return std::nullopt;
    Node start = child(n, 0), end = child(n, count - 1);
    if (!is(start, "string_start") || !is(end, "string_end"))
        return std::nullopt;
    // open is the opening token, such as rb" for rb"x"; the prefix is what comes before the first
    // quote, lowercased so that "Rb" and "bR" both mean raw bytes. If no quote is found, find
    // gives npos and the whole token is taken as prefix.
    std::string_view open = text.substr(start_byte(start), end_byte(start) - start_byte(start));
    std::size_t quote = open.find_first_of("'\"");
    std::string prefix(open.substr(0, quote));
    for (char& c : prefix)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    StringLiteral out;
    out.bytes = prefix.find('b') != std::string::npos;
    out.f_string = prefix.find('f') != std::string::npos;
    std::size_t body_start = end_byte(start), body_end = start_byte(end);
    std::string_view body = text.substr(body_start, body_end - body_start);
    // Raw literals keep their body exactly as written; all others go through decode.
    out.value = prefix.find('r') != std::string::npos ? std::string(body) : decode(body, out.bytes);
    return out;
}

// Double quotes are used only when the value has a single quote and no double quote, otherwise
// single quotes: "it's" becomes "it's", and a value with both kinds gets ' with its ' escaped.
// Bytes are taken one byte at a time, str one code point at a time.
std::string py_repr(std::string_view value, bool bytes) {
    char quote =
        value.find('\'') != std::string_view::npos && value.find('"') == std::string_view::npos
            ? '"'
            : '\'';
    std::string out = bytes ? "b" : "";
    out += quote;
    static const char* const hex = "0123456789abcdef";
    for (std::size_t i = 0; i < value.size();) {
        std::uint32_t cp;
        std::size_t from = i;
        if (bytes)
            cp = static_cast<unsigned char>(value[i++]);
        else
            cp = next_code_point(value, i);
        // Compares the code point with the chosen quote character, so only that quote, never the
        // other one, gets a backslash.
        if (cp == static_cast<std::uint32_t>(quote) || cp == '\\') {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp == '\t') {
            out += "\\t";
        } else if (cp == '\n') {
            out += "\\n";
        } else if (cp == '\r') {
            out += "\\r";
        } else if (bytes ? (cp < 0x20 || cp >= 0x7F) : !printable(cp)) {
            if (cp < 0x100) {
                out += "\\x";
                out += hex[cp >> 4];
                out += hex[cp & 15];
            } else if (cp < 0x10000) {
                out += "\\u";
                for (int sh = 12; sh >= 0; sh -= 4)
                    out += hex[(cp >> sh) & 15];
            } else {
                out += "\\U";
                for (int sh = 28; sh >= 0; sh -= 4)
                    out += hex[(cp >> sh) & 15];
            }
        } else {
            // Copies the original bytes of the code point, so multi-byte UTF-8 passes through as
            // it was, not re-encoded.
            out.append(value.substr(from, i - from));
        }
    }
    out += quote;
    return out;
}

} // namespace vor::python_lint::detail::flakes
