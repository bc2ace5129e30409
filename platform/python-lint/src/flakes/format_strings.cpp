// Format strings: "..." % ... (F501-F509), "...".format(...) (F521-F525) and f-strings without
// placeholders (F541). The format strings are read as Python reads them.
#include <algorithm>
#include <set>

#include "tree.hpp"

namespace vor::python_lint::detail::flakes {

namespace {

// A plain str literal (not bytes, not an f-string), through parentheses.
std::optional<std::string> str_value(const NodeContext& ctx, Node n) {
    // Parentheses are removed first, so ("%s") % x is checked like "%s" % x; a concatenation
    // counts when string_literal can read it as one value.
    n = unparen(n);
    if (!is(n, "string") && !is(n, "concatenated_string"))
        return std::nullopt;
    auto s = string_literal(ctx.text, n);
    // Bytes formats and f-strings are not checked here, so none of the %-format or .format rules
    // apply to them.
    if (!s || s->bytes || s->f_string)
        return std::nullopt;
    return std::move(s->value);
}

// ---- "..." % ... ----

struct PercentField {
    // Set only when the field starts with "(name)" and the closing ')' comes before any other '(';
    // otherwise the field is read as one without a key.
    std::optional<std::string> key;
    // Each keeps its text as written: width is "*" or the digits, and precision keeps its leading
    // dot, for example ".2" or ".*".
    std::optional<std::string> width, precision;
    std::string conversion; // one character (UTF-8)
};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The fields of a %-format; none when it ends inside a field.
std::optional<std::vector<PercentField>> parse_percent_format(std::string_view s) {
    // Example: "%(a)5.2f and %%" gives two fields: key "a", width "5", precision ".2", conversion
    // "f"; then conversion "%".
    std::vector<PercentField> out;
    std::size_t i = 0;
    while (true) {
        // Text between fields is skipped; a format with no '%' gives an empty list.
        std::size_t pct = s.find('%', i);
        if (pct == std::string_view::npos)
            return out;
        i = pct + 1;
        PercentField f;
        // (key)
        if (i < s.size() && s[i] == '(') {
            std::size_t close = i + 1;
            while (close < s.size() && s[close] != '(' && s[close] != ')')
                ++close;
            if (close < s.size() && s[close] == ')') {
                f.key = std::string(s.substr(i + 1, close - i - 1));
                i = close + 1;
            }
        }
        // Conversion flags carry no meaning for any rule, so they are skipped without being
        // stored.
        while (i < s.size() && std::string_view("#0+ -").find(s[i]) != std::string_view::npos)
            ++i;
        // width: "*" or digits
        std::size_t w = i;
        // A "*" width takes its value from the arguments; percent_format counts it as one more
        // positional placeholder.
        if (i < s.size() && s[i] == '*')
            ++i;
        else
            while (i < s.size() && is_digit(s[i]))
                ++i;
        if (i > w)
            f.width = std::string(s.substr(w, i - w));
        // precision: "." then "*" or digits
        if (i < s.size() && s[i] == '.') {
            // p marks the dot so the stored precision includes it; "." with nothing after it is
            // kept as ".".
            std::size_t p = i++;
            if (i < s.size() && s[i] == '*')
                ++i;
            else
                while (i < s.size() && is_digit(s[i]))
                    ++i;
            f.precision = std::string(s.substr(p, i - p));
        }
        // A single length modifier is accepted and dropped, as Python does.
        if (i < s.size() && (s[i] == 'h' || s[i] == 'l' || s[i] == 'L'))
            ++i;
        // Reached when the text ends after '%', flags, width or precision; percent_format turns
        // this into F501.
        if (i >= s.size())
            return std::nullopt;
        auto c = static_cast<unsigned char>(s[i]);
        // The conversion is one whole UTF-8 character, so F509 quotes it intact. The lead byte
        // gives its length: below 0x80 one byte, 110xxxxx two, 1110xxxx three, anything else four.
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        // A character cut short by the end of the text keeps only the bytes that are there.
        n = std::min(n, s.size() - i);
        f.conversion = std::string(s.substr(i, n));
        i += n;
        out.push_back(std::move(f));
    }
}

// The set is ordered, so the names come out sorted and joined by ", ", for example {"b", "a"}
// gives "a, b".
std::string joined(const std::set<std::string>& items) {
    std::string out;
    for (const auto& s : items)
        out += (out.empty() ? "" : ", ") + s;
    return out;
}

// ---- "...".format(...) ----

struct FormatField {
    // A field's spec is always set, as an empty string when it has none, so string_dot_format
    // parses every field's spec for nested fields.
    std::optional<std::string> name; // none for literal text
    std::optional<std::string> spec;
};

// Python's string.Formatter().parse(); a message when the format is not valid.
std::vector<FormatField> parse_format(std::string_view s, std::string& error) {
    // Fields found before an error stay in the result; string_dot_format does not use them once
    // error is set.
    std::vector<FormatField> out;
    std::size_t i = 0;
    while (i < s.size()) {
        // Literal text up to a brace.
        std::size_t b = s.find_first_of("{}", i);
        // The literal text after the last brace becomes one element with no name.
        if (b == std::string_view::npos) {
            out.push_back({});
            return out;
        }
        char c = s[b];
        bool at_end = b + 1 >= s.size();
        // A '}' counts only when it is doubled; "a}b" is an error while "a}}b" is the literal text
        // "a}b".
        if (c == '}' && (at_end || s[b + 1] != '}')) {
            error = "Single '}' encountered in format string";
            return out;
        }
        if (c == '{' && at_end) {
            error = "Single '{' encountered in format string";
            return out;
        }
        // at_end is false here, so s[b + 1] is within the string.
        if (s[b + 1] == c) {
            // An escaped brace: literal text only.
            out.push_back({});
            i = b + 2;
            continue;
        }
        // A field: its name ends at '!', ':' or '}' ("[...]" may hold any of them).
        std::size_t p = b + 1;
        char end = 0;
        std::size_t name_start = p;
        while (p < s.size()) {
            char k = s[p++];
            if (k == '{') {
                error = "unexpected '{' in field name";
                return out;
            }
            // Inside brackets nothing ends the name, so "{a[:]}" has the name "a[:]"; the ']' is
            // then read as an ordinary name character.
            if (k == '[') {
                while (p < s.size() && s[p] != ']')
                    ++p;
                continue;
            }
            if (k == '}' || k == ':' || k == '!') {
                end = k;
                break;
            }
        }
        FormatField f;
        // The terminator is not part of the name. With no terminator the name runs to the end and
        // the field is rejected below.
        f.name = std::string(s.substr(name_start, p - name_start - (end ? 1 : 0)));
        if (end == '!' || end == ':') {
            if (end == '!') {
                // p points just after '!'; a string that ends there has no conversion character.
                if (p >= s.size()) {
                    error = "end of string while looking for conversion specifier";
                    return out;
                }
                // Any single character is taken as the conversion; checking that it is r, s or a
                // is not done here.
                ++p; // the conversion
                if (p < s.size()) {
                    char k = s[p++];
                    // "{0!r}" ends right after its conversion, so its spec is empty and parsing
                    // goes on after the '}'.
                    if (k == '}') {
                        f.spec = std::string();
                        out.push_back(std::move(f));
                        i = p;
                        continue;
                    }
                    if (k != ':') {
                        error = "expected ':' after conversion specifier";
                        return out;
                    }
                }
            }
            std::size_t spec_start = p;
            // count starts at one for the field's own '{'; each nested '{' in the spec adds one
            // and each '}' removes one, so "{0:>{w}}" gives the spec ">{w}".
            int count = 1;
            bool closed = false;
            while (p < s.size()) {
                char k = s[p++];
                if (k == '{') {
                    ++count;
                } else if (k == '}' && --count == 0) {
                    closed = true;
                    break;
                }
            }
            if (!closed) {
                error = "unmatched '{' in format spec";
                return out;
            }
            // The closing '}' is left out of the spec; p is just past it, where the literal text
            // goes on.
            f.spec = std::string(s.substr(spec_start, p - 1 - spec_start));
        } else if (end != '}') {
            error = "expected '}' before end of string";
            return out;
        } else {
            f.spec = std::string();
        }
        out.push_back(std::move(f));
        i = p;
    }
    return out;
}

// Python's int() of a field name: blanks around, a sign, digits with single underscores.
std::optional<long long> python_int(std::string_view s) {
    // These are the ASCII whitespace characters that int() strips.
    auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    // The digits must begin and end with a digit, so "_1", "1_", "+" and "" are not numbers and
    // their field counts as a named one.
    if (s.empty() || !is_digit(s.front()) || !is_digit(s.back()))
        return std::nullopt;
    long long v = 0;
    for (std::size_t k = 0; k < s.size(); ++k) {
        // s[k + 1] exists because the last character is a digit. The check rejects "1__2" while it
        // accepts "1_2".
        if (s[k] == '_') {
            if (!is_digit(s[k + 1]))
                return std::nullopt;
            continue;
        }
        if (!is_digit(s[k]))
            return std::nullopt;
        // Once v reaches 10^17 it stops growing, so v * 10 cannot overflow long long; longer
        // numbers keep a large value instead of their exact one.
        if (v < 100000000000000000LL)
            v = v * 10 + (s[k] - '0');
    }
    // A negative number such as "-1" is kept; string_dot_format then always lists it as missing,
    // since no argument has that position.
    return negative ? -v : v;
}

} // namespace

void percent_format(NodeContext& ctx, Node n) {
    // Only the binary % operator is checked; the left side must be a plain str literal.
    if (ctx.text_of(field(n, "operator")) != "%")
        return;
    auto format = str_value(ctx, field(n, "left"));
    if (!format)
        return;
    auto fields = parse_percent_format(*format);
    // The format ends inside a field, so nothing else about it is checked.
    if (!fields) {
        ctx.report("F501"_rule, n, "'...' % ... has invalid format string: incomplete format");
        return;
    }
    std::set<std::string> named;
    std::size_t positional_count = 0;
    std::optional<bool> positional;
    for (const PercentField& f : *fields) {
        // "%%" is a literal percent sign and takes no argument.
        if (f.conversion == "%")
            continue;
        // A conversion of more than one byte is always unsupported.
        if (f.conversion.size() != 1 ||
            std::string_view("diouxXeEfFgGcrsa%").find(f.conversion[0]) == std::string_view::npos)
            ctx.report("F509"_rule, n,
                       "'...' % ... has unsupported format character " + py_repr(f.conversion));
        // The first field that is not "%%" decides whether the format is positional (no key) or
        // named.
        if (!positional)
            positional = !f.key.has_value();
        // A "*" width or precision takes an argument from a sequence, which a named format cannot
        // give.
        for (const auto& part : {f.width, f.precision}) {
            if (part && part->find('*') != std::string::npos) {
                if (!*positional)
                    ctx.report("F508"_rule, n, "'...' % ... `*` specifier requires sequence");
                else
                    ++positional_count;
            }
        }
        // A field whose kind differs from the first field's ends the check with F506, and no
        // argument counts are compared.
        if (*positional == f.key.has_value()) {
            ctx.report("F506"_rule, n, "'...' % ... has mixed positional and named placeholders");
            return;
        }
        if (*positional)
            ++positional_count;
        else
            named.insert(*f.key);
    }
    // A format with no placeholders counts as named, so a tuple on the right gives F502.
    bool is_positional = positional.value_or(false);
    Node right = unparen(field(n, "right"));
    if (is(right, "tuple") || is(right, "list")) {
        auto elts = named_children(right);
        // A starred item has a length only known at run time, so no count is compared.
        bool starred =
            std::any_of(elts.begin(), elts.end(), [](Node e) { return is(e, "list_splat"); });
        if (!starred) {
            // Example: "%s %s" % (a,) has 2 placeholders but 1 substitution, which gives F507.
            if (is_positional && positional_count != elts.size())
                ctx.report("F507"_rule, n,
                           "'...' % ... has " + std::to_string(positional_count) +
                               " placeholder(s) but " + std::to_string(elts.size()) +
                               " substitution(s)");
            else if (!is_positional)
                ctx.report("F502"_rule, n, "'...' % ... expected mapping but got sequence");
        }
    }
    if (is(right, "dictionary")) {
        std::set<std::string> keys;
        for (Node item : named_children(right)) {
            // A ** entry or a key that is not a plain string literal makes the set of keys
            // unknown, so the whole check stops without a report.
            auto key = is(item, "pair") ? str_value(ctx, field(item, "key")) : std::nullopt;
            if (!key)
                return;
            keys.insert(*key);
        }
        // A format with a single positional placeholder can take the dictionary itself as its one
        // value, so only more than one is reported.
        if (is_positional && positional_count > 1) {
            ctx.report("F503"_rule, n, "'...' % ... expected sequence but got mapping");
            return;
        }
        // extra holds keys that no placeholder names; missing holds placeholder names with no key.
        std::set<std::string> extra, missing;
        std::set_difference(keys.begin(), keys.end(), named.begin(), named.end(),
                            std::inserter(extra, extra.end()));
        std::set_difference(named.begin(), named.end(), keys.begin(), keys.end(),
                            std::inserter(missing, missing.end()));
        if (!is_positional && !extra.empty())
            ctx.report("F504"_rule, n,
                       "'...' % ... has unused named argument(s): " + joined(extra));
        if (!is_positional && !missing.empty())
            ctx.report("F505"_rule, n,
                       "'...' % ... is missing argument(s) for placeholder(s): " + joined(missing));
    }
}

void string_dot_format(NodeContext& ctx, Node n) {
    Node fn = field(n, "function");
    // Only calls of the form <str literal>.format(...) are checked.
    if (!is(fn, "attribute") || ctx.text_of(field(fn, "attribute")) != "format")
        return;
    auto format = str_value(ctx, field(fn, "object"));
    if (!format)
        return;
    Node args = field(n, "arguments");
    // Calls whose arguments are not an argument_list are skipped.
    if (!is(args, "argument_list"))
        return;
    auto invalid = [&](const std::string& why) {
        ctx.report("F521"_rule, n, "'...'.format(...) has invalid format string: " + why);
    };
    std::string error;
    auto fields = parse_format(*format, error);
    if (!error.empty()) {
        invalid(error);
        return;
    }
    // Unset until the first field with a name; then true for "{}" numbering and false for "{0}"
    // numbering.
    std::optional<bool> automatic;
    long long next_auto = 0;
    std::set<long long> positional;
    std::set<std::string> named;
    // Adds a placeholder; false after reporting mixed numbering.
    auto add = [&](const std::optional<std::string>& name) {
        if (!name)
            return true;
        // Only the first part of the name selects an argument: "0.real" gives "0" and "a[1]" gives
        // "a".
        std::string key = name->substr(0, name->find('.'));
        key = key.substr(0, key.find('['));
        auto number = python_int(key);
        // A numbered field after an automatic one, or the reverse, ends the whole check with F525.
        if (number) {
            if (automatic == true) {
                ctx.report("F525"_rule, n,
                           "'...'.format(...) mixes automatic and manual numbering");
                return false;
            }
            automatic = false;
        }
        if (!number && key.empty()) {
            if (automatic == false) {
                ctx.report("F525"_rule, n,
                           "'...'.format(...) mixes automatic and manual numbering");
                return false;
            }
            automatic = true;
            // Each "{}" takes the next position, so "{} {}" references positions 0 and 1.
            number = next_auto++;
        }
        if (number)
            positional.insert(*number);
        else
            named.insert(key);
        return true;
    };
    for (const FormatField& f : fields) {
        if (!add(f.name))
            return;
        if (!f.spec)
            continue;
        // Fields nested in a spec, such as the "{w}" in "{:>{w}}", are arguments too, so each spec
        // is parsed the same way.
        auto inner = parse_format(*f.spec, error);
        if (!error.empty()) {
            invalid(error);
            return;
        }
        for (const FormatField& g : inner) {
            // A spec inside a nested field that still holds a brace would be a third level of
            // nesting.
            if (g.spec && g.spec->find('{') != std::string::npos) {
                invalid("Max string recursion exceeded");
                return;
            }
            if (!add(g.name))
                return;
        }
    }
    // given counts the positional arguments; keywords holds the names of the keyword arguments.
    std::size_t given = 0;
    std::set<std::string> keywords;
    for (Node a : named_children(args)) {
        if (is(a, "list_splat") || is(a, "dictionary_splat"))
            return; // *args or **kwargs: anything may be given
        if (is(a, "keyword_argument"))
            keywords.insert(std::string(ctx.text_of(field(a, "name"))));
        else
            ++given;
    }
    std::set<std::string> extra_positional, extra_named, missing;
    // Positions are only taken from 0 up, so only those below given can be unused.
    for (std::size_t k = 0; k < given; ++k)
        if (!positional.count(static_cast<long long>(k)))
            extra_positional.insert(std::to_string(k));
    for (const auto& k : keywords)
        if (!named.count(k))
            extra_named.insert(k);
    // Example: "{} {}".format(1) references positions 0 and 1 with one argument, so F524 lists
    // "1".
    for (long long p : positional)
        if (p < 0 || static_cast<std::size_t>(p) >= given)
            missing.insert(std::to_string(p));
    for (const auto& k : named)
        if (!keywords.count(k))
            missing.insert(k);
    if (!extra_positional.empty())
        ctx.report("F523"_rule, n,
                   "'...'.format(...) has unused arguments at position(s): " +
                       joined(extra_positional));
    if (!extra_named.empty())
        ctx.report("F522"_rule, n,
                   "'...'.format(...) has unused named argument(s): " + joined(extra_named));
    if (!missing.empty())
        ctx.report("F524"_rule, n,
                   "'...'.format(...) is missing argument(s) for placeholder(s): " +
                       joined(missing));
}

void f_string_placeholders(NodeContext& ctx, Node n) {
    // A string inside a concatenation is judged with it; an f-string inside another one's
    // placeholder is part of that one.
    if (is(n, "string") && is(parent_of(n), "concatenated_string"))
        return;
    // Nested f-strings are skipped; the outermost string with an interpolation or format_specifier
    // ancestor is judged once for all of them.
    for (Node p = parent_of(n); !is_null(p); p = parent_of(p))
        if (is(p, "interpolation") || is(p, "format_specifier"))
            return;
    std::vector<Node> parts = string_parts(n);
    // A part is an f-string when its start token, which holds the prefix and the opening quote,
    // has an 'f' or 'F'.
    auto f_prefix = [&](Node p) {
        Node start = named_child_count(p) ? named_child(p, 0) : Node{};
        if (!is(start, "string_start"))
            return false;
        std::string_view prefix = ctx.text_of(start);
        return prefix.find_first_of("fF") != std::string_view::npos;
    };
    bool any_f = false, placeholders = false, braces = false;
    for (Node p : parts) {
        if (!f_prefix(p))
            continue;
        any_f = true;
        for (Node c : named_children(p)) {
            if (is(c, "interpolation"))
                placeholders = true;
            // Braces in the literal text of an f-part are escaped doubles such as "{{"; without
            // the f prefix they would stay doubled, so they rule out the fix.
            if (is(c, "string_content") || is(c, "escape_interpolation")) {
                if (ctx.text_of(c).find_first_of("{}") != std::string_view::npos)
                    braces = true;
            }
        }
    }
    // Parts that are not f-strings never hold interpolations here, so one placeholder anywhere in
    // the f-parts ends the check.
    if (!any_f || placeholders)
        return;
    std::optional<Fix> fix;
    // The fix removes 'f' and 'F' from each f-part's start token, so rf"x" becomes r"x"; the
    // report is made with no fix when braces were seen.
    if (!braces) {
        Fix f;
        for (Node p : parts) {
            if (!f_prefix(p))
                continue;
            Node start = named_child(p, 0);
            std::string without;
            for (char c : ctx.text_of(start))
                if (c != 'f' && c != 'F')
                    without += c;
            f.edits.push_back(Edit{start_byte(start), end_byte(start), without});
        }
        fix = f;
    }
    ctx.report("F541"_rule, n, "f-string is missing placeholders", fix);
}

} // namespace vor::python_lint::detail::flakes
