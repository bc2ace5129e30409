// Literals that do not do what they seem to: a dictionary key given twice with different values
// (F601, F602), starred targets (F621, F622) and tuples as conditions (F631, F634).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "tree.hpp"

namespace vor::python_lint::detail::flakes {

namespace {

// A dictionary key or value as pyflakes compares them: constants by value (1, 1.0 and True are
// one key), names by name, anything else unlike everything else.
struct Value {
    // Key prefixes keep kinds apart: "s:" str, "b:" bytes, "n:" integers and integral numbers,
    // "f:" other floats, "v:" names, "t:(" tuples and "none".
    std::string key;  // equal keys mean equal values; empty: unlike anything
    std::string repr; // Python's repr of a constant, or the variable's name
    bool variable = false;
};

// Python's repr() of a float.
std::string float_repr(double d) {
    if (std::isnan(d))
        return "nan";
    if (std::isinf(d))
        return d < 0 ? "-inf" : "inf";
    char buf[64];
    // to_chars without a precision gives the shortest digits that read back as the same double,
    // which is also what repr() prints.
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string sci(buf, r.ptr);
    std::size_t e = sci.find('e');
    std::string mantissa = sci.substr(0, e);
    int exponent = std::stoi(sci.substr(e + 1));
    bool negative = mantissa[0] == '-';
    if (negative)
        mantissa.erase(0, 1);
    std::string digits;
    for (char c : mantissa)
        if (c != '.')
            digits += c;
    std::string out;
    // repr() uses plain notation for decimal exponents from -5 to 15, so 1e16 becomes "1e+16" and
    // 1e-5 becomes "1e-05".
    if (exponent >= -5 && exponent < 16) {
        if (exponent < 0) {
            // Example: 1.5e-3 has digits "15" and exponent -3, giving "0." + "00" + "15" =
            // "0.0015".
            out = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
        } else {
            // The point goes after exponent + 1 digits: 12.5 gives "12.5" and 100.0, whose digits
            // are "1", gives "100.0".
            auto point = static_cast<std::size_t>(exponent + 1);
            if (digits.size() <= point)
                out = digits + std::string(point - digits.size(), '0') + ".0";
            else
                out = digits.substr(0, point) + "." + digits.substr(point);
        }
    } else {
        out = digits.substr(0, 1);
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        char exp[16];
        std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += exp;
    }
    return negative ? "-" + out : out;
}

std::optional<Value> number(std::string_view text) {
    std::string t;
    for (char c : text)
        if (c != '_')
            t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A complex literal gives no value, so as a key it is unlike every other key.
    if (t.empty() || t.back() == 'j')
        return std::nullopt; // complex numbers are left alone
    int base = 10;
    std::string_view digits = t;
    // A 0x, 0o or 0b prefix sets the base; a bare prefix such as "0x" is read as base 10 and fails
    // below.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'o' || t[1] == 'b')) {
        base = t[1] == 'x' ? 16 : t[1] == 'o' ? 8 : 2;
        digits.remove_prefix(2);
    }
    // Hexadecimal digits may hold 'e', so only base 10 literals can be floats.
    bool is_float = base == 10 && t.find_first_of(".e") != std::string::npos;
    if (!is_float) {
        unsigned long long v = 0;
        auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v, base);
        // An integer too large for unsigned long long gives no value and is never compared with
        // other keys.
        if (r.ec != std::errc() || r.ptr != digits.data() + digits.size())
            return std::nullopt;
        // The repr is decimal, so the key 0x10 is reported as 16.
        return Value{"n:" + std::to_string(v), std::to_string(v)};
    }
    double d = std::strtod(t.c_str(), nullptr);
    // Integral floats below 9e15 share the "n:" key of integers, so 1, 1.0 and True are one key,
    // while 1.0 keeps the repr "1.0".
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15)
        return Value{"n:" + std::to_string(static_cast<long long>(d)), float_repr(d)};
    return Value{"f:" + float_repr(d), float_repr(d)};
}

// Tuples nested deeper than `depth` levels are unlike everything.
Value value_of(const NodeContext& ctx, Node n, int depth = 100) {
    n = unparen(n);
    std::string_view t = type(n);
    if (t == "string" || t == "concatenated_string") {
        auto s = string_literal(ctx.text, n);
        // f-strings have no fixed value and get an empty key.
        if (!s || s->f_string)
            return {};
        return {(s->bytes ? "b:" : "s:") + s->value, py_repr(s->value, s->bytes)};
    }
    if (t == "integer" || t == "float") {
        auto v = number(ctx.text_of(n));
        return v ? *v : Value{};
    }
    // True and False share the keys of 1 and 0, as Python's dict treats them.
    if (t == "true")
        return {"n:1", "True"};
    if (t == "false")
        return {"n:0", "False"};
    if (t == "none")
        return {"none", "None"};
    if (t == "identifier") {
        std::string name(ctx.text_of(n));
        return {"v:" + name, name, true};
    }
    // depth drops by one for each nested tuple; at zero a tuple gets an empty key.
    if (t == "tuple" && depth > 0) {
        auto items = named_children(n);
        Value out{"t:(", "("};
        for (std::size_t i = 0; i < items.size(); ++i) {
            Value v = value_of(ctx, items[i], depth - 1);
            // A tuple holding any element that has no fixed value has no fixed value either.
            if (v.key.empty())
                return {};
            // The separator after each element's key keeps the element boundaries apart in the
            // tuple's key.
            out.key += v.key + "\x1f";
            out.repr += (i ? ", " : "") + v.repr;
        }
        out.key += ")";
        // A one-element tuple is written "(x,)", as repr() writes it.
        out.repr += items.size() == 1 ? ",)" : ")";
        return out;
    }
    return {};
}

bool starred(Node n) {
    return is(n, "list_splat_pattern") || is(n, "list_splat");
}

} // namespace

void repeated_dict_keys(NodeContext& ctx, Node n) {
    struct Entry {
        Node key_node;
        Value key;
        Value value;
    };
    std::vector<Entry> entries;
    for (Node item : named_children(n)) {
        // Only key: value pairs count; ** entries are skipped.
        if (!is(item, "pair"))
            continue;
        entries.push_back({field(item, "key"), value_of(ctx, field(item, "key")),
                           value_of(ctx, field(item, "value"))});
    }
    // Keys in the order they first appear, with the repr of the first of the equal ones.
    std::vector<std::string> order;
    // Maps each key to the indices of its entries, in source order.
    std::map<std::string, std::vector<std::size_t>> by_key;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& k = entries[i].key.key;
        // Keys with no fixed value are never counted as repeated.
        if (k.empty())
            continue;
        auto& list = by_key[k];
        if (list.empty())
            order.push_back(k);
        list.push_back(i);
    }
    for (const std::string& k : order) {
        const auto& list = by_key[k];
        if (list.size() < 2)
            continue;
        std::map<std::string, int> values;
        bool unlike = false;
        for (std::size_t i : list) {
            if (entries[i].value.key.empty())
                unlike = true;
            else
                ++values[entries[i].value.key];
        }
        // A key is reported when any value has no fixed value or some value appears only once: {1:
        // a, 1: a} gives nothing, {1: a, 1: a, 1: b} reports all three.
        bool differ = unlike || std::any_of(values.begin(), values.end(),
                                            [](const auto& v) { return v.second == 1; });
        if (!differ)
            continue;
        // Every entry is reported with the first entry's repr, so {1: x, 1.0: y} reports
        // "dictionary key 1" twice.
        const Value& first = entries[list.front()].key;
        for (std::size_t i : list) {
            if (first.variable)
                ctx.report("F602"_rule, entries[i].key_node,
                           "dictionary key variable " + first.repr +
                               " repeated with different values");
            else
                ctx.report("F601"_rule, entries[i].key_node,
                           "dictionary key " + first.repr + " repeated with different values");
        }
    }
}

void starred_assignment(NodeContext& ctx, Node n) {
    auto items = named_children(n);
    std::optional<std::size_t> star;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!starred(items[i]))
            continue;
        // Only the first extra star is reported, once for the whole target.
        if (star) {
            ctx.report("F622"_rule, n, "two starred expressions in assignment");
            break;
        }
        star = i;
    }
    // With no star, star_at is -1 and the second test counts every item.
    long star_at = star ? static_cast<long>(*star) : -1;
    // Reports 256 or more items before the star, or 2^24 or more after it.
    if (star_at >= (1 << 8) || static_cast<long>(items.size()) - star_at - 1 >= (1L << 24))
        ctx.report("F621"_rule, n, "too many expressions in star-unpacking assignment");
}

void tuple_condition(NodeContext& ctx, Node n) {
    Node test;
    // An assert's test is its first child; in "a if b else c" the test is the second, b.
    if (is(n, "assert_statement")) {
        auto kids = named_children(n);
        test = kids.empty() ? Node{} : kids[0];
    } else if (is(n, "conditional_expression")) {
        auto kids = named_children(n);
        test = kids.size() > 1 ? kids[1] : Node{};
    } else {
        test = field(n, "condition");
    }
    test = unparen(test);
    // An empty tuple is false, so only tuples with at least one item are reported.
    if (!is(test, "tuple") || named_children(test).empty())
        return;
    if (is(n, "assert_statement"))
        ctx.report("F631"_rule, n, "assertion is always true, perhaps remove parentheses?");
    else
        ctx.report("F634"_rule, n,
                   "'if tuple literal' is always true, perhaps remove accidental comma?");
}

} // namespace vor::python_lint::detail::flakes
