#include "vor_core/diagnostic.hpp"
#include "vor_core/document.hpp"
#include "vor_core/render.hpp"

#include <gtest/gtest.h>

using namespace vor_core;

TEST(RenderPlan, PlainPlanRows) {
    struct Case {
        std::string text;
        std::string json;
    };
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
        auto plan = render::RenderPlan::from_document(document::Document::from_text("f.txt", c.text));
        EXPECT_EQ(vor::json::write_compact(render::to_json(plan)), c.json);
    }
}

TEST(Diagnostic, JsonKeysInOrder) {
    diagnostic::Diagnostic d{3, 1, 4, diagnostic::Severity::Warning, "unused"};
    EXPECT_EQ(vor::json::write_compact(diagnostic::to_json(d)),
              R"({"line":3,"start_col":1,"end_col":4,"severity":"warning","message":"unused"})");
    d.severity = diagnostic::Severity::Error;
    EXPECT_EQ(diagnostic::to_json(d)["severity"], "error");
}
