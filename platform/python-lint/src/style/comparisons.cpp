// Comparisons written the long way (E711-E714, E721).
#include <cstring>

#include "style.hpp"

namespace vor::python_lint::detail::style {
// For each "==" or "!=", the check first looks for None, False or True just left of the operator,
// then just right of it. For "x == None", the left test fails and the right one matches, so E711
// is reported. Its unsafe fix replaces "==" with "is", giving "x is None".
void comparison_to_singleton(Style& st, const Logical& lg) {
    if (!st.sink.on("E711"_rule) && !st.sink.on("E712"_rule))
        return;
    const std::string& line = lg.line;
    std::size_t search = 0;
    for (std::size_t p = 0; p + 1 < line.size(); ++p) {
        if (!((line[p] == '=' || line[p] == '!') && line[p + 1] == '='))
            continue;
        // search is moved past each match, so an operator inside an already reported span is
        // skipped.
        if (p < search)
            continue;
        // A singleton on the left?
        std::string singleton;
        std::size_t b = p;
        while (b > search && is_ws(line[b - 1]))
            --b;
        for (std::string_view s : {"None", "False", "True"}) {
            // A left-side singleton must fit after search, end exactly at b, and not be preceded
            // by a word character, so "xNone ==" is rejected.
            if (b >= s.size() + search && line.compare(b - s.size(), s.size(), s) == 0 &&
                (b - s.size() == 0 || !is_word(line[b - s.size() - 1]))) {
                // The right side must begin with a word boundary.
                std::size_t a = p + 2;
                while (a < line.size() && is_ws(line[a]))
                    ++a;
                bool boundary = a < line.size() && is_word(line[a]);
                if (!boundary)
                    boundary = p + 2 < line.size() && is_word(line[p + 2]);
                if (boundary)
                    singleton = s;
            }
        }
        std::size_t match_end = p + 2;
        if (singleton.empty()) {
            std::size_t a = p + 2;
            while (a < line.size() && is_ws(line[a]))
                ++a;
            for (std::string_view s : {"None", "False", "True"}) {
                // The singleton must not be followed by a word character, so "== Nonesuch" does
                // not match.
                if (line.compare(a, s.size(), s) == 0 &&
                    (a + s.size() >= line.size() || !is_word(line[a + s.size()]))) {
                    singleton = s;
                    match_end = a + s.size();
                }
            }
        }
        if (singleton.empty())
            continue;
        search = match_end;
        bool same = line[p] == '=';
        std::string msg = "'if cond is " + std::string(same ? "" : "not ") + singleton + ":'";
        RuleId code = "E711"_rule;
        if (singleton != "None") {
            code = "E712"_rule;
            // For E712, "== True" and "!= False" test truth and suggest "if cond:"; the other
            // forms suggest "if not cond:". For example, "x != False" yields "'if cond is not
            // False:' or 'if cond:'".
            bool nonzero = (singleton == "True" && same) || (singleton == "False" && !same);
            msg += " or 'if " + std::string(nonzero ? "" : "not ") + "cond:'";
        }
        // Offsets are mapped from the logical line back to the source. The report and the fix
        // cover only the two operator characters.
        std::size_t s = st.to_source(lg, p);
        st.sink.report(code, s, s + 2, "comparison to " + singleton + " should be " + msg,
                       edit_fix(s, s + 2, same ? "is" : "is not", Applicability::Unsafe));
    }
}

// Finds "not X in" or "not X is", with a word boundary before "not". The safe fix deletes "not "
// up to the operand and rewrites the operator, turning "if not x in y" into "if x not in y". Only
// the first match in the line is reported.
void comparison_negative(Style& st, const Logical& lg) {
    if (!st.sink.on("E713"_rule) && !st.sink.on("E714"_rule))
        return;
    const std::string& line = lg.line;
    for (std::size_t p = 0; p + 3 <= line.size(); ++p) {
        if (line.compare(p, 3, "not") != 0 || (p > 0 && is_word(line[p - 1])))
            continue;
        // Skips the "not" in an existing "is not".
        if (p >= 3 && line.compare(p - 3, 2, "is") == 0 && is_ws(line[p - 1]) &&
            (p - 3 == 0 || true))
            continue;
        std::size_t k = p + 3;
        std::size_t ws = k;
        while (k < line.size() && is_ws(line[k]))
            ++k;
        if (k == ws)
            continue;
        std::size_t operand = k;
        // The operand ends at a bracket or space. Because whitespace must then follow, "not f(x)
        // in y" never matches.
        while (k < line.size() && !one_of(line[k], "][)(}{ "))
            ++k;
        if (k == operand)
            continue;
        std::size_t ws2 = k;
        while (k < line.size() && is_ws(line[k]))
            ++k;
        if (k == ws2)
            continue;
        bool in = line.compare(k, 2, "in") == 0, is = line.compare(k, 2, "is") == 0;
        // "in" or "is" must be followed by whitespace, which rules out "not x inside y" and an
        // operator at the end of the line.
        if (!(in || is) || k + 2 >= line.size() || !is_ws(line[k + 2]))
            continue;
        std::size_t s_not = st.to_source(lg, p), s_operand = st.to_source(lg, operand),
                    s_op = st.to_source(lg, k);
        Fix fix;
        fix.applicability = Applicability::Safe;
        fix.edits = {Edit{s_not, s_operand, ""}, Edit{s_op, s_op + 2, in ? "not in" : "is not"}};
        if (in)
            st.sink.report("E713"_rule, s_not, s_not + 3, "test for membership should be 'not in'",
                           fix);
        else
            st.sink.report("E714"_rule, s_not, s_not + 3,
                           "test for object identity should be 'is not'", fix);
        return; // the first match only
    }
}

// Looks for "==", "!=", "is" or "is not" followed by whitespace and "type". A report needs either
// "types.<word>" with "Type" past the word's first character, or "type(...)" with non-empty
// contents. Only the first match is considered, and it is reported without a fix.
void comparison_type(Style& st, const Logical& lg) {
    if (!st.sink.on("E721"_rule))
        return;
    const std::string& line = lg.line;
    for (std::size_t p = 0; p + 1 < line.size(); ++p) {
        std::size_t k;
        if ((line[p] == '=' || line[p] == '!') && line[p + 1] == '=') {
            k = p + 2;
        } else if (line[p] == 'i' && line[p + 1] == 's') {
            k = p + 2;
            std::size_t q = k;
            while (q < line.size() && is_ws(line[q]))
                ++q;
            // "is not" is taken only when whitespace separates the two words.
            if (q > k && line.compare(q, 3, "not") == 0)
                k = q + 3;
        } else {
            continue;
        }
        std::size_t q = k;
        while (q < line.size() && is_ws(line[q]))
            ++q;
        if (q == k || line.compare(q, 4, "type") != 0)
            continue;
        q += 4;
        bool matched = false;
        std::string inst;
        if (q + 1 < line.size() && line[q] == 's') {
            std::size_t w = q + 2;
            std::size_t we = w;
            while (we < line.size() && is_word(line[we]))
                ++we;
            std::string_view word(line.data() + w, we - w);
            // The search starts at index 1, so "types.StringType" matches but "types.Typed" does
            // not.
            std::size_t found = word.find("Type", 1);
            if (we > w && found != std::string_view::npos)
                matched = true;
        }
        if (!matched) {
            std::size_t r = q;
            while (r < line.size() && is_ws(line[r]))
                ++r;
            if (r < line.size() && line[r] == '(') {
                ++r;
                while (r < line.size() && is_ws(line[r]))
                    ++r;
                // The argument runs to the first ')' with trailing spaces trimmed, so nested calls
                // are cut short.
                std::size_t close = line.find(')', r);
                if (close != std::string::npos) {
                    std::string_view inner(line.data() + r, close - r);
                    while (!inner.empty() && inner.back() == ' ')
                        inner.remove_suffix(1);
                    if (!inner.empty()) {
                        matched = true;
                        inst = std::string(inner);
                    }
                }
            }
        }
        if (!matched)
            continue;
        if (!inst.empty()) {
            bool ident = is_name_start(static_cast<unsigned char>(inst[0]));
            for (char ch : inst)
                if (!is_word(ch))
                    ident = false;
            // Comparing with type() of a plain name that is neither a keyword nor a singleton ends
            // the whole check silently. For example, "x == type(y)" is not reported, but "x ==
            // type(None)" is.
            if (ident && !is_keyword(inst) && !is_singleton(inst))
                return;
        }
        std::size_t s = st.to_source(lg, p);
        st.sink.report("E721"_rule, s, s + 2, "do not compare types, use 'isinstance()'");
        return;
    }
}

} // namespace vor::python_lint::detail::style
