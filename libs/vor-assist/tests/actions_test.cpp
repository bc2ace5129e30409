#include "vor_assist/actions.hpp"

#include <gtest/gtest.h>

using namespace vor::assist::actions;

namespace {

const std::string explain_go =
    "You are a senior software engineer. Explain the following Go clearly and concisely for "
    "another "
    "engineer: what it does, and anything subtle or risky. Use short paragraphs and bullet points. "
    "Do not restate the code line by line.";
const std::string fix_code =
    "You are a senior code engineer. Fix the bug(s) in the code the user provides. Return ONLY the "
    "corrected code in a single fenced code block and nothing else \xE2\x80\x94 no explanation, no "
    "prose. "
    "Preserve the surrounding style and indentation.";
const std::string edit_ts = "You are a senior TypeScript React engineer. Apply the user's "
                            "requested change to the code. Return "
                            "ONLY the full updated code in a single fenced code block and nothing "
                            "else \xE2\x80\x94 no explanation, "
                            "no prose. Preserve the surrounding style and indentation, and keep "
                            "code you were not asked to change.";

TEST(AssistActions, KindsMatchExactly) {
    EXPECT_EQ(action_from_kind("explain"), AssistAction::Explain);
    EXPECT_EQ(action_from_kind("fix"), AssistAction::Fix);
    EXPECT_EQ(action_from_kind("rewrite"), AssistAction::Rewrite);
    EXPECT_EQ(action_from_kind("edit"), AssistAction::Edit);
    for (const char* kind : {"Explain", "FIX", " edit", "rewrite ", "", "explain\n"})
        EXPECT_FALSE(action_from_kind(kind).has_value()) << kind;
}

TEST(AssistActions, SystemPrompts) {
    EXPECT_EQ(system_prompt(AssistAction::Explain, "  Go\t"), explain_go);
    // Blank languages (Unicode white space included) read as "code".
    for (const char* blank : {"", "   ", "\xC2\xA0\xE3\x80\x80\n"})
        EXPECT_EQ(system_prompt(AssistAction::Fix, blank), fix_code) << blank;
    EXPECT_EQ(system_prompt(AssistAction::Edit, "TypeScript React"), edit_ts);
    EXPECT_EQ(system_prompt(AssistAction::Rewrite, "TypeScript React"), edit_ts);
}

TEST(AssistActions, UserMessages) {
    struct Case {
        AssistAction action;
        const char* code;
        const char* context;
        const char* instruction;
        const char* want;
    };
    const Case cases[] = {
        {AssistAction::Explain, "x = 1", "", "ignored", "Code:\n```\nx = 1\n```"},
        {AssistAction::Explain, "x = 1\n", "", "", "Code:\n```\nx = 1\n```"},
        {AssistAction::Explain, "", "", "", "Code:\n```\n\n```"},
        {AssistAction::Fix, "a", "  ", "   ", "Code:\n```\na\n```"},
        {AssistAction::Fix, "a", "", "  word \n", "Change to make:\nword\n\nCode:\n```\na\n```"},
        {AssistAction::Edit, "\n\n  b  ", " ctx\n", "do it",
         "Change to make:\ndo it\n\nContext:\nctx\n\nCode:\n```\n\n\n  b  \n```"},
        {AssistAction::Rewrite, "c\n\n", "\xE2\x80\x83k\xE2\x80\x83", "",
         "Context:\nk\n\nCode:\n```\nc\n\n```"},
        {AssistAction::Explain, "c", "ctx", "", "Context:\nctx\n\nCode:\n```\nc\n```"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(user_message(c.action, c.code, c.context, c.instruction), c.want) << c.want;
}

TEST(AssistActions, BuildMessagesGivesSystemThenUser) {
    auto messages = build_messages(AssistAction::Explain, "Go", "x", "", "change it");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].role, "system");
    EXPECT_EQ(messages[0].content, explain_go);
    EXPECT_EQ(messages[1].role, "user");
    EXPECT_EQ(messages[1].content, "Code:\n```\nx\n```");
}

TEST(AssistActions, TrimKeepsInnerTextAndMalformedBytes) {
    EXPECT_EQ(trim(" \t a b \r\n"), "a b");
    EXPECT_EQ(trim("\xE2\x80\xA8x\xE2\x80\xA9"), "x");
    EXPECT_EQ(trim(" \xFF "), "\xFF");
    EXPECT_EQ(trim("\xC2"), "\xC2");
    EXPECT_EQ(trim("\xE2\x80"), "\xE2\x80");
    EXPECT_EQ(trim(""), "");
}

} // namespace
