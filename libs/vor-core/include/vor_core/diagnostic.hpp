#pragma once
// One finding, as every producer reports it to the front end. Lines from 0; columns from 0 in
// the producer's unit (characters for our own producers), end exclusive.
#include <cstdint>
#include <string>

#include "vor/json.hpp"

namespace vor_core::diagnostic {

enum class Severity : std::uint8_t { Error = 0, Warning = 1 };

struct Diagnostic {
    std::uint64_t line = 0;
    std::uint64_t start_col = 0;
    std::uint64_t end_col = 0;
    Severity severity = Severity::Error;
    std::string message;
    bool operator==(const Diagnostic&) const = default;
};

vor::json::Json to_json(const Diagnostic& d);
vor::json::Json to_json(const std::vector<Diagnostic>& list);

} // namespace vor_core::diagnostic
