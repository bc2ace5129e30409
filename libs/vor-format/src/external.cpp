/*
 * Picks the outside formatter program for a language and runs it as a text filter through
 * `vor::process::run`, turning the outcome into formatted text or an ExternalError. `run_external`
 * sets time, memory and output limits, then checks the outcome in a fixed order: missing program,
 * timeout, memory, output overflow, and only then the exit status. A zero exit yields standard
 * output decoded lossily; a non-zero exit yields the trimmed error output. `limit_text` writes the
 * time limit for the timeout message.
 */
#include "vor_format/external.hpp"

#include "vor/process.hpp"
#include "vor_core/utf8.hpp"

namespace vor::format::external {

// prettier receives the file name so it can choose its parser by extension; the other tools take
// fixed arguments. Languages not listed have no outside formatter.
std::optional<ExternalTool> external_tool(vor::core::Language language,
                                          std::string_view file_name) {
    using vor::core::Language;
    switch (language) {
    case Language::TypeScript:
    case Language::TypeScriptReact:
    case Language::JavaScript:
    case Language::JavaScriptReact:
    case Language::Css:
    case Language::Scss:
        return ExternalTool{"prettier", {"--stdin-filepath", std::string(file_name)}};
    case Language::Python:
        return ExternalTool{"ruff", {"format", "-"}};
    case Language::Rust:
        return ExternalTool{"rustfmt", {"--edition", "2021"}};
    case Language::Go:
        return ExternalTool{"gofmt", {}};
    default:
        return std::nullopt;
    }
}

namespace {

// Whole seconds read in seconds, anything else in milliseconds: 30000 gives "30 s", 1500 gives
// "1500 ms".
std::string limit_text(std::chrono::milliseconds limit) {
    auto ms = limit.count();
    if (ms % 1000 == 0)
        return std::to_string(ms / 1000) + " s";
    return std::to_string(ms) + " ms";
}

} // namespace

vor::Result<std::string, ExternalError> run_external(const std::string& program,
                                                     const std::vector<std::string>& args,
                                                     std::string_view input,
                                                     std::chrono::milliseconds time_limit) {
    vor::process::Options options;
    options.args = args;
    options.input = std::string(input);
    options.time_limit = time_limit;
    // The limit grows with the input: a 1 MiB text may produce 8 MiB + 2 MiB = 10 MiB on each
    // output.
    options.output_limit = output_limit(input.size());
    options.memory_limit = memory_limit;
    auto run = vor::process::run(program, options);
    if (!run) {
        if (run.error().not_found)
            return vor::Err{ExternalError{ExternalError::Kind::NotFound, {}}};
        return vor::Err{ExternalError{ExternalError::Kind::Failed, run.error().message}};
    }
    const vor::process::Output& out = *run;
    // The limit checks come before the exit status, so partial output from a killed program is
    // never returned as a result.
    if (out.timed_out)
        return vor::Err{ExternalError{ExternalError::Kind::Failed,
                                      "timed out after " + limit_text(time_limit)}};
    if (out.memory_exceeded)
        return vor::Err{ExternalError{ExternalError::Kind::Failed,
                                      "stopped after using more than " +
                                          vor::process::memory_text(memory_limit)}};
    if (out.output_exceeded)
        return vor::Err{ExternalError{ExternalError::Kind::Failed,
                                      "stopped after more than " +
                                          std::to_string(*options.output_limit >> 20) +
                                          " MB of output"}};
    if (out.success()) {
        // Exit code 0 with no output for a text with content would empty the document.
        if (out.out.empty() && !vor::core::utf8::trim_white_space(input).empty())
            return vor::Err{ExternalError{ExternalError::Kind::Failed,
                                          "formatter printed nothing for a non-empty text"}};
        return vor::core::utf8::decode_lossy(out.out);
    }
    // Error output is decoded before trimming so the message is valid UTF-8.
    std::string err = vor::core::utf8::decode_lossy(out.err);
    std::string_view trimmed = vor::core::utf8::trim_white_space(err);
    if (trimmed.empty())
        return vor::Err{ExternalError{ExternalError::Kind::Failed, "formatter exited non-zero"}};
    return vor::Err{ExternalError{ExternalError::Kind::Failed, std::string(trimmed)}};
}

} // namespace vor::format::external
