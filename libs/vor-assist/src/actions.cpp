/*
 * Builds the two chat messages of an assistant request: a system prompt chosen by action, with the
 * trimmed language put in its placeholder, and a user message of instruction, context and fenced
 * code. trim, used here and by the provider code, walks UTF-8 text one character at a time through
 * decode_at and stops at the first character that is not Unicode white space.
 */
#include "vor_assist/actions.hpp"

namespace vor::assist::actions {
namespace {

// The code points of the Unicode White_Space property: tab through carriage return, space, U+0085,
// U+00A0 and the higher ones listed; a zero-width space U+200B is not among them.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Decodes the character that starts at byte i; a malformed byte reads as U+FFFD of length 1.
char32_t decode_at(std::string_view s, size_t i, size_t& len) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) {
        len = 1;
        return c;
    }
    // need is the count of continuation bytes the lead byte announces: from 0xC0 one, from 0xE0
    // two, from 0xF0 three; a stray continuation byte gets 0. A sequence cut off by the end of s
    // also reads as U+FFFD.
    size_t need = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (need == 0 || i + need >= s.size()) {
        len = 1;
        return 0xFFFD;
    }
    // Keeps the payload bits of the lead byte: for need 2 the mask is 0x0F, so 0xE2 0x80 0xA8
    // gives 0x2 << 12 | 0x28, which is U+2028.
    char32_t v = c & (0x3F >> need);
    for (size_t k = 1; k <= need; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) {
            len = 1;
            return 0xFFFD;
        }
        v = (v << 6) | (b(i + k) & 0x3F);
    }
    len = need + 1;
    return v;
}

// Puts the word in place of the first "{}" of prompt; each prompt below holds exactly one. An
// empty or all-white language becomes "code", so "a senior {} engineer" reads "a senior code
// engineer".
std::string with_language(std::string_view prompt, std::string_view language) {
    std::string_view word = trim(language);
    if (word.empty())
        word = "code";
    std::string out;
    size_t at = prompt.find("{}");
    out.append(prompt.substr(0, at));
    out.append(word);
    out.append(prompt.substr(at + 2));
    return out;
}

constexpr std::string_view explain_prompt =
    "You are a senior software engineer. Explain the following {} clearly and concisely for "
    "another engineer: what it does, and anything subtle or risky. Use short paragraphs and "
    "bullet points. Do not restate the code line by line.";
constexpr std::string_view fix_prompt =
    "You are a senior {} engineer. Fix the bug(s) in the code the user provides. Return ONLY the "
    "corrected code in a single fenced code block and nothing else \u2014 no explanation, no "
    "prose. "
    "Preserve the surrounding style and indentation.";
constexpr std::string_view edit_prompt =
    "You are a senior {} engineer. Apply the user's requested change to the code. Return ONLY "
    "the full updated code in a single fenced code block and nothing else \u2014 no explanation, "
    "no "
    "prose. Preserve the surrounding style and indentation, and keep code you were not asked to "
    "change.";

} // namespace

std::string_view trim(std::string_view text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t len = 1;
        if (!is_white_space(decode_at(text, start, len)))
            break;
        start += len;
    }
    size_t end = text.size();
    while (end > start) {
        // Step back to the first byte of the last character.
        size_t first = end - 1;
        // Continuation bytes look like 10xxxxxx and at most three are skipped. For 'a', 0xC2,
        // 0xA0, first moves from 2 to 1, U+00A0 of length 2 decodes and end drops to 1.
        while (first > start && (static_cast<unsigned char>(text[first]) & 0xC0) == 0x80 &&
               end - first < 4)
            --first;
        size_t len = 1;
        char32_t c = decode_at(text, first, len);
        // If the bytes from first do not decode to exactly the last character, the end is left
        // where it is.
        if (first + len != end || !is_white_space(c))
            break;
        end = first;
    }
    return text.substr(start, end - start);
}

std::optional<AssistAction> action_from_kind(std::string_view kind) {
    if (kind == "explain")
        return AssistAction::Explain;
    if (kind == "fix")
        return AssistAction::Fix;
    if (kind == "rewrite")
        return AssistAction::Rewrite;
    if (kind == "edit")
        return AssistAction::Edit;
    return std::nullopt;
}

std::string system_prompt(AssistAction action, std::string_view language) {
    switch (action) {
    case AssistAction::Explain:
        return with_language(explain_prompt, language);
    case AssistAction::Fix:
        return with_language(fix_prompt, language);
    // Rewrite has no prompt of its own and shares the one for Edit.
    case AssistAction::Rewrite:
    case AssistAction::Edit:
        break;
    }
    return with_language(edit_prompt, language);
}

std::string user_message(AssistAction action, std::string_view code, std::string_view context,
                         std::string_view instruction) {
    std::string out;
    if (action != AssistAction::Explain) {
        std::string_view change = trim(instruction);
        if (!change.empty()) {
            out += "Change to make:\n";
            out += change;
            out += "\n\n";
        }
    }
    std::string_view ctx = trim(context);
    if (!ctx.empty()) {
        out += "Context:\n";
        out += ctx;
        out += "\n\n";
    }
    out += "Code:\n```\n";
    out += code;
    // The closing fence must start its own line, so a line break is added unless the code already
    // ends with one; code itself is never trimmed.
    if (code.empty() || code.back() != '\n')
        out += '\n';
    out += "```";
    return out;
}

std::vector<provider::ChatMessage> build_messages(AssistAction action, std::string_view language,
                                                  std::string_view code, std::string_view context,
                                                  std::string_view instruction) {
    std::vector<provider::ChatMessage> messages;
    messages.push_back({"system", system_prompt(action, language)});
    messages.push_back({"user", user_message(action, code, context, instruction)});
    return messages;
}

} // namespace vor::assist::actions
