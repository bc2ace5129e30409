#include "vor_diag/run.hpp"

#include "vor_core/utf8.hpp"
#include "vor_diag/python.hpp"
#include "vor_diag/tools.hpp"

namespace vor::diag {

using vor::core::Language;
using vor::core::diagnostic::Diagnostic;

namespace {
constexpr std::uint32_t covered =
    vor::core::language::bit(Language::Python) | vor::core::language::bit(Language::Shell) |
    vor::core::language::bit(Language::Rust) | vor::core::language::bit(Language::Go) |
    vor::core::language::bit(Language::C) | vor::core::language::bit(Language::Cpp);
} // namespace

bool covers(Language language) {
    auto n = static_cast<unsigned>(language);
    return n <= 20 && (covered >> n & 1u);
}

std::optional<std::vector<Diagnostic>> run(Language language, std::string_view text) {
    return run_with(language, text, LintConfig::load());
}

std::optional<std::vector<Diagnostic>> run_with(Language language, std::string_view text,
                                                const LintConfig& config) {
    if (!covers(language))
        return std::nullopt;
    std::vector<Diagnostic> list;
    switch (language) {
    case Language::Python: {
        const vor::lint_limits::Deadline deadline; // the job's time
        list = python_run(text, config, &deadline);
        break;
    }
    case Language::Shell: {
        auto r = run_tool("shellcheck", shellcheck_args(), text);
        if (!r)
            return std::nullopt;
        list = parse_shellcheck(r->out, text);
        break;
    }
    case Language::Rust: {
        auto r = run_rustc(text);
        if (!r)
            return std::nullopt;
        list = parse_rustc(r->err);
        break;
    }
    case Language::C:
    case Language::Cpp: {
        auto r = run_tool("clang", clang_args(language == Language::Cpp), text);
        if (!r)
            return std::nullopt;
        list = parse_clang(r->err, text);
        break;
    }
    case Language::Go: {
        auto r = go_module_run(text, go_vet_args());
        if (!r)
            return std::nullopt;
        list = parse_go_vet(vor::core::utf8::decode_lossy(r->err), text);
        break;
    }
    default:
        return std::nullopt;
    }
    if (!config.disabled.empty())
        std::erase_if(list, [&](const Diagnostic& d) { return config.suppresses(d.message); });
    return list;
}

} // namespace vor::diag
