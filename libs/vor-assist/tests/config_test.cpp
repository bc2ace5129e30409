#include "vor_assist/config.hpp"

#include <gtest/gtest.h>

#include <cmath>

using vor::assist::config::AssistConfig;

namespace {

vor::Result<AssistConfig> read(const char* json) {
    auto value = vor::json::parse(json);
    EXPECT_TRUE(value.ok()) << json;
    return AssistConfig::from_json(*value);
}

TEST(AssistConfig, ObjectFormWithDefaults) {
    auto cfg = read(R"({"model":"m","extra":[1],"base_url":"http://h"})");
    ASSERT_TRUE(cfg.ok()) << cfg.error();
    EXPECT_EQ(cfg->base_url, "http://h");
    EXPECT_EQ(cfg->model, "m");
    EXPECT_EQ(cfg->api_key, "");
    EXPECT_EQ(cfg->temperature, 0.2f);
}

TEST(AssistConfig, TemperatureIsTheNearest32BitValue) {
    struct Case {
        const char* json;
        float want;
    };
    const Case cases[] = {
        {R"({"base_url":"","model":"","temperature":1})", 1.0f},
        {R"({"base_url":"","model":"","temperature":-3})", -3.0f},
        {R"({"base_url":"","model":"","temperature":0.7})", 0.7f},
        {R"({"base_url":"","model":"","temperature":18446744073709551615})",
         18446744073709551615.0f},
        {R"({"base_url":"","model":"","temperature":3.4028235e38})", 3.4028235e38f},
        {R"(["u","m","k",0.5])", 0.5f},
    };
    for (const auto& c : cases) {
        auto cfg = read(c.json);
        ASSERT_TRUE(cfg.ok()) << c.json << ": " << cfg.error();
        EXPECT_EQ(cfg->temperature, c.want) << c.json;
    }
    auto huge = read(R"({"base_url":"","model":"","temperature":1e39})");
    ASSERT_TRUE(huge.ok());
    EXPECT_TRUE(std::isinf(huge->temperature) && huge->temperature > 0);
    auto tiny = read(R"({"base_url":"","model":"","temperature":-1e300})");
    ASSERT_TRUE(tiny.ok());
    EXPECT_TRUE(std::isinf(tiny->temperature) && tiny->temperature < 0);
}

TEST(AssistConfig, ArrayForm) {
    auto two = read(R"(["http://h","m"])");
    ASSERT_TRUE(two.ok());
    EXPECT_EQ(two->api_key, "");
    EXPECT_EQ(two->temperature, 0.2f);
    auto three = read(R"(["http://h","m","key"])");
    ASSERT_TRUE(three.ok());
    EXPECT_EQ(three->api_key, "key");
}

TEST(AssistConfig, FaultsReadLikeTheJsonReader) {
    struct Case {
        const char* json;
        const char* error;
    };
    const Case cases[] = {
        {R"({})", "missing field `base_url`"},
        {R"({"base_url":"u"})", "missing field `model`"},
        {R"({"model":"m"})", "missing field `base_url`"},
        {R"({"base_url":"u","model":"m","api_key":null})", "invalid type: null, expected a string"},
        {R"({"base_url":5,"model":"m"})", "invalid type: integer `5`, expected a string"},
        // Members are read in order: the wrong type comes before the missing field.
        {R"({"model":true})", "invalid type: boolean `true`, expected a string"},
        {R"({"base_url":"u","model":"m","temperature":"hot"})",
         "invalid type: string \"hot\", expected f32"},
        {R"({"base_url":"u","model":"m","temperature":null})", "invalid type: null, expected f32"},
        {R"("http://h")", "invalid type: string \"http://h\", expected struct AssistConfig"},
        {R"(null)", "invalid type: null, expected struct AssistConfig"},
        {R"(7)", "invalid type: integer `7`, expected struct AssistConfig"},
        {R"([])", "invalid length 0, expected struct AssistConfig with 4 elements"},
        {R"(["u"])", "invalid length 1, expected struct AssistConfig with 4 elements"},
        {R"(["u","m","k",1,2])", "invalid length 5, expected fewer elements in array"},
        {R"([1,"m","k",1,2])", "invalid type: integer `1`, expected a string"},
        {R"(["u",{}])", "invalid type: map, expected a string"},
        {R"(["u","m",[]])", "invalid type: sequence, expected a string"},
        {R"(["u","m","k",1.5e0,"x"])", "invalid length 5, expected fewer elements in array"},
    };
    for (const auto& c : cases) {
        auto cfg = read(c.json);
        ASSERT_FALSE(cfg.ok()) << c.json;
        EXPECT_EQ(cfg.error(), c.error) << c.json;
    }
}

} // namespace
