#pragma once
// One finding, as every producer reports it to the front end. Lines from 0; columns from 0 in
// characters of the line (a tool that counts bytes is converted where its output is read), end
// exclusive.
#include <cstdint>
#include <string>

#include "vor/json.hpp"
#include "vor_core/units.hpp"

namespace vor::core::diagnostic {

enum class Severity : std::uint8_t { Error = 0, Warning = 1 };

struct Diagnostic {
    std::uint64_t line = 0;
    CharCount start_col;
    CharCount end_col;
    Severity severity = Severity::Error;
    std::string message;
    bool operator==(const Diagnostic&) const = default;
};

vor::json::Json to_json(const Diagnostic& d);
vor::json::Json to_json(const std::vector<Diagnostic>& list);

} // namespace vor::core::diagnostic
