/*
 * Reads AssistConfig from JSON in its object or array form, field by field, stopping at the first
 * fault with a message in the wording the header shows. Text fields must be JSON strings; the
 * temperature accepts any JSON number and is narrowed to float. Fields left out keep their
 * defaults: an empty key and a temperature of 0.2.
 */
#include "vor_assist/config.hpp"

#include <cfloat>
#include <cmath>
#include <cstdint>

namespace vor::assist::config {
namespace {

using Json = vor::json::Json;

std::string invalid_type(const Json& v, const char* expected) {
    return "invalid type: " + vor::json::describe(v) + ", expected " + expected;
}

bool read_text(const Json& v, std::string& out, std::string& error) {
    if (!v.is_string()) {
        error = invalid_type(v, "a string");
        return false;
    }
    out = v.get<std::string>();
    return true;
}

// Nearest 32-bit float; values beyond its range become infinite.
float to_f32(double d) {
    // Half an ulp above the largest float: from here on, rounding to nearest gives infinity.
    constexpr double overflow = 340282356779733661637539395458142568448.0; // 2^128 - 2^103
    // Converting a double beyond float's range with static_cast is undefined, so such values are
    // mapped to infinity here; NaN and infinities go to the cast, which keeps them.
    if (std::isfinite(d) && std::fabs(d) >= overflow)
        return d > 0 ? INFINITY : -INFINITY;
    return static_cast<float>(d);
}

bool read_temperature(const Json& v, float& out, std::string& error) {
    // Integers go straight to float with rounding; even the largest uint64 value lies within
    // float's range, so no overflow check is needed for them.
    if (v.is_number_unsigned()) {
        out = static_cast<float>(v.get<std::uint64_t>());
    } else if (v.is_number_integer()) {
        out = static_cast<float>(v.get<std::int64_t>());
    } else if (v.is_number_float()) {
        out = to_f32(v.get<double>());
    } else {
        error = invalid_type(v, "f32");
        return false;
    }
    return true;
}

} // namespace

vor::Result<AssistConfig> AssistConfig::from_json(const Json& value) {
    AssistConfig cfg;
    std::string error;
    if (value.is_object()) {
        // The required fields are checked only after the loop, so a bad type in any member is
        // reported before a missing field.
        bool has_base = false, has_model = false;
        // Members are read in the order they appear, so the first faulty one is reported.
        for (auto it = value.begin(); it != value.end(); ++it) {
            const std::string& key = it.key();
            bool ok = true;
            if (key == "base_url") {
                ok = read_text(*it, cfg.base_url, error);
                has_base = true;
            } else if (key == "model") {
                ok = read_text(*it, cfg.model, error);
                has_model = true;
            } else if (key == "api_key") {
                ok = read_text(*it, cfg.api_key, error);
            } else if (key == "temperature") {
                ok = read_temperature(*it, cfg.temperature, error);
            }
            if (!ok)
                return vor::err(error);
        }
        if (!has_base)
            return vor::err("missing field `base_url`");
        if (!has_model)
            return vor::err("missing field `model`");
        return cfg;
    }
    if (value.is_array()) {
        const size_t n = value.size();
        // Element types are checked as they are reached, so [1] reports the type of its first
        // element rather than its length.
        const char* too_short = "struct AssistConfig with 4 elements";
        if (n < 1)
            return vor::err("invalid length 0, expected " + std::string(too_short));
        if (!read_text(value[0], cfg.base_url, error))
            return vor::err(error);
        if (n < 2)
            return vor::err("invalid length 1, expected " + std::string(too_short));
        if (!read_text(value[1], cfg.model, error))
            return vor::err(error);
        if (n > 2 && !read_text(value[2], cfg.api_key, error))
            return vor::err(error);
        if (n > 3 && !read_temperature(value[3], cfg.temperature, error))
            return vor::err(error);
        // The length check comes last: ["u","m","k",0.5,1] has its first four elements read and
        // checked before it fails with invalid length 5.
        if (n > 4)
            return vor::err("invalid length " + std::to_string(n) +
                            ", expected fewer elements in array");
        return cfg;
    }
    return vor::err(invalid_type(value, "struct AssistConfig"));
}

} // namespace vor::assist::config
