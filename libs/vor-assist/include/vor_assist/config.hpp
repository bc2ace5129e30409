#pragma once
// The assistant settings the front end sends with every request. The back end keeps no copy.
#include <string>

#include "vor/json.hpp"
#include "vor/result.hpp"

namespace vor::assist::config {

struct AssistConfig {
    std::string base_url;
    std::string model;
    std::string api_key; // sent only in the Authorization header, never shown
    float temperature = 0.2f;

    // Reads the object form ({"base_url", "model", "api_key"?, "temperature"?}, any order,
    // other keys ignored) or the array form (the same fields by position, 2 to 4 elements).
    // The error reads like the JSON reader's own description of the fault, e.g.
    // "missing field `base_url`" or "invalid type: null, expected a string".
    static vor::Result<AssistConfig> from_json(const vor::json::Json& value);
};

} // namespace vor::assist::config
