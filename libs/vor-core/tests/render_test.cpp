/*
 * Tests the JSON of render plans and diagnostics. It also checks that `append_plan_json` writes
 * exactly the text the JSON writer gives for a built plan. That check covers both the plain
 * highlighter and one that cuts lines into many small spans.
 */
#include "vor_core/diagnostic.hpp"
#include "vor_core/document.hpp"
#include "vor_core/highlight.hpp"
#include "vor_core/render.hpp"

#include <gtest/gtest.h>

using namespace vor::core;

TEST(RenderPlan, PlainPlanRows) {
    struct Case {
        std::string text;
        std::string json;
    };
    // `total_lines` follows the buffer's line count. An empty text gives one row holding one empty
    // plain span, and a lone CR stays in the span text.
    const Case cases[] = {
        {"", R"({"total_lines":1,"rows":[{"line":0,"spans":[{"text":"","role":"plain"}]}]})"},
        {"a\n", R"({"total_lines":1,"rows":[{"line":0,"spans":[{"text":"a","role":"plain"}]}]})"},
        {"a\nb\nc",
         R"({"total_lines":3,"rows":[{"line":0,"spans":[{"text":"a","role":"plain"}]},)"
         R"({"line":1,"spans":[{"text":"b","role":"plain"}]},{"line":2,"spans":[{"text":"c","role":"plain"}]}]})"},
        {"x\ry", R"({"total_lines":2,"rows":[{"line":0,"spans":[{"text":"x\r","role":"plain"}]},)"
                 R"({"line":1,"spans":[{"text":"y","role":"plain"}]}]})"},
    };
    for (const auto& c : cases) {
        auto plan =
            render::RenderPlan::from_document(document::Document::from_text("f.txt", c.text));
        EXPECT_EQ(vor::json::write_compact(render::to_json(plan)), c.json);
    }
}

TEST(Diagnostic, JsonKeysInOrder) {
    // The aggregate order is line, start column, end column, severity, message; the expected JSON
    // keeps its keys in this order.
    diagnostic::Diagnostic d{3, CharCount{1}, CharCount{4}, diagnostic::Severity::Warning,
                             "unused"};
    EXPECT_EQ(vor::json::write_compact(diagnostic::to_json(d)),
              R"({"line":3,"start_col":1,"end_col":4,"severity":"warning","message":"unused"})");
    d.severity = diagnostic::Severity::Error;
    EXPECT_EQ(diagnostic::to_json(d)["severity"], "error");
}

namespace {
// Cuts every line into spans of one to three characters with changing roles.
class ChoppyHighlighter final : public highlight::Highlighter {
  public:
    std::vector<render::Span> line_spans(std::uint64_t line, std::string_view text) const override {
        std::vector<render::Span> out;
        size_t i = 0, k = line;
        while (i < text.size()) {
            size_t j = i, chars = 1 + k % 3;
            while (j < text.size() && chars > 0) {
                ++j;
                // Continuation bytes stay with their character, so a span never splits a
                // multi-byte sequence.
                while (j < text.size() && (static_cast<unsigned char>(text[j]) & 0xC0) == 0x80)
                    ++j;
                --chars;
            }
            out.push_back(
                {std::string(text.substr(i, j - i)), static_cast<render::StyleRole>(k++ % 9)});
            i = j;
        }
        // An empty line still gets one empty plain span, as the plain plans do.
        if (out.empty())
            out.push_back({"", render::StyleRole::Plain});
        return out;
    }
};
} // namespace

// The directly written plan is byte for byte the JSON writer's text of the built plan.
TEST(RenderPlan, DirectJsonTextEqualsTheWrittenTree) {
    // These texts exercise JSON escaping: quotes, backslashes, control bytes, NUL, multi-byte
    // characters, invalid bytes and the various line breaks. NUL is added through `std::string`
    // because a literal would end at it.
    const std::string texts[] = {
        "",
        "a\n",
        "a\nb\n\n",
        "x\r\ny\rz\x0B w\x0C"
        "v",
        "nel\xC2\x85ls\xE2\x80\xA8ps\xE2\x80\xA9"
        "end",
        "quote \" back \\ tab\t bell\x07 nul" + std::string(1, '\0') + " esc\x1B del\x7F",
        "h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80 \xE4\xB8\xAD\xE6\x96\x87\n\n",
        "bad \xFF\xC3 bytes\n",
    };
    const highlight::PlainHighlighter plain;
    const ChoppyHighlighter choppy;
    for (const auto& text : texts) {
        auto doc = document::Document::from_text("f.txt", text);
        for (const highlight::Highlighter* h :
             {static_cast<const highlight::Highlighter*>(&plain),
              static_cast<const highlight::Highlighter*>(&choppy)}) {
            // The prefix checks that `append_plan_json` appends to its argument rather than
            // replacing it.
            std::string direct = "prefix:";
            render::append_plan_json(direct, doc, *h);
            EXPECT_EQ(direct, "prefix:" + vor::json::write_compact(render::to_json(
                                              render::RenderPlan::highlighted(doc, *h))))
                << text;
        }
    }
}
