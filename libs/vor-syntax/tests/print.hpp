#pragma once
// Readable test failure output for the syntax layer's records.
#include <ostream>

#include "vor_core/diagnostic.hpp"
#include "vor_syntax/highlighter.hpp"

namespace vor::syntax {
inline void PrintTo(const StyleRange& r, std::ostream* os) {
    *os << r.start << '-' << r.end << ':' << vor::core::render::role_name(r.role);
}
} // namespace vor::syntax

namespace vor::core::diagnostic {
inline void PrintTo(const Diagnostic& d, std::ostream* os) {
    *os << d.line << ':' << d.start_col << '-' << d.end_col << ' '
        << (d.severity == Severity::Error ? "error" : "warning") << " \"" << d.message << '"';
}
} // namespace vor::core::diagnostic
