/*
 * Runs external checkers (shellcheck, rustc, clang, go vet) under fixed time, output and memory
 * limits and turns their reports into Diagnostic values with 0-based lines and character columns.
 * Buffer text goes to most tools on stdin through run_tool. Go instead needs a throwaway module
 * folder, which ModuleGuard creates and cleans up, and rustc needs a private temporary folder for
 * its metadata output. Each parser then reads one tool's format, JSON or "file:line:col: …" text,
 * and maps that tool's column convention onto characters of the original text. All parsers stop at
 * max_findings.
 */
#include "vor_diag/tools.hpp"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "text_util.hpp"
#include "vor/json.hpp"
#include "vor/lines.hpp"
#include "vor/process.hpp"
#include "vor_core/utf8.hpp"

namespace vor::diag {

using detail::json_unsigned;
using detail::parse_unsigned;
using detail::trim;
using vor::core::ByteCount;
using vor::core::CharCount;
using vor::json::Json;

std::optional<ToolOutput> run_tool(const std::string& program, const std::vector<std::string>& args,
                                   std::string_view text) {
    vor::process::Options options;
    options.args = args;
    options.input = std::string(text);
    options.time_limit = tool_time_limit;
    options.output_limit = tool_output_limit;
    options.memory_limit = tool_memory_limit;
    // Any limit that is hit, or a failed start, counts as no result at all, so a truncated report
    // is never parsed.
    auto run = vor::process::run(program, options);
    if (!run || run->timed_out || run->output_exceeded || run->memory_exceeded ||
        run->input_incomplete)
        return std::nullopt;
    // Output is decoded leniently, so bytes that are not valid UTF-8 cannot make the parsers fail.
    return ToolOutput{vor::core::utf8::decode_lossy(run->out),
                      vor::core::utf8::decode_lossy(run->err)};
}

namespace go_module_run_detail {

std::atomic<std::uint64_t>& seq() {
    // Shared by every thread of the process; fetch_add gives each go_module_run call its own
    // number, so concurrent runs get different folders.
    static std::atomic<std::uint64_t> counter{0};
    return counter;
}

std::filesystem::path module_dir(std::uint64_t n) {
    std::error_code ec;
    std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
    if (ec)
        tmp = "/tmp";
    // The name joins the process id and the sequence number, which keeps it apart from other
    // processes running the same code.
    return tmp / ("vorpane-govet-" + std::to_string(::getpid()) + "-" + std::to_string(n));
}

} // namespace go_module_run_detail

namespace {

// Owns the temporary module: removes the files it created and, when it created the folder,
// the folder itself, on every way out.
class ModuleGuard {
  public:
    explicit ModuleGuard(std::filesystem::path dir) : dir_(std::move(dir)) {}
    ModuleGuard(const ModuleGuard&) = delete;
    ModuleGuard& operator=(const ModuleGuard&) = delete;
    // Only the files this guard created are unlinked, through the folder descriptor. The folder is
    // removed only when this guard made it, and rmdir leaves it in place if anything else is still
    // inside.
    ~ModuleGuard() {
        if (dirfd_ >= 0) {
            for (const char* name : files_)
                ::unlinkat(dirfd_, name, 0);
            ::close(dirfd_);
        }
        if (created_)
            ::rmdir(dir_.c_str());
    }

    // Creates the folder with mode 0700, or takes an existing one that is a real folder owned by
    // this user with mode 0700.
    bool open() {
        // An existing folder (EEXIST) is not fatal; the checks below decide whether it may be
        // used.
        if (::mkdir(dir_.c_str(), 0700) == 0) {
            created_ = true;
        } else if (errno != EEXIST) {
            return false;
        }
        // O_NOFOLLOW refuses a symlink in place of the folder, and every later step works through
        // this descriptor rather than the path.
        dirfd_ = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dirfd_ < 0)
            return false;
        struct stat st {};
        if (::fstat(dirfd_, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            return false;
        // A folder this guard made is forced to 0700 in case its mode came out different. A folder
        // that already existed must be exactly 0700, or it is refused.
        if (created_ && (st.st_mode & 07777) != 0700) {
            if (::fchmod(dirfd_, 0700) != 0)
                return false;
        } else if ((st.st_mode & 07777) != 0700) {
            return false;
        }
        return true;
    }

    // Creates `name` (which must not exist) and writes `content` to it.
    bool write(const char* name, std::string_view content) {
        // O_EXCL makes this fail if the name already exists, so a file left by someone else is
        // never written through or later deleted.
        int fd = ::openat(dirfd_, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        // Recorded as soon as it is created, so a file that fails partway through writing is still
        // removed by the destructor.
        files_.push_back(name);
        bool ok = true;
        while (!content.empty()) {
            ssize_t put = ::write(fd, content.data(), content.size());
            // An interrupted write is retried; a zero-byte or failed write stops the loop and
            // reports failure.
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                ok = false;
                break;
            }
            content.remove_prefix(static_cast<std::size_t>(put));
        }
        if (::close(fd) != 0)
            ok = false;
        return ok;
    }

    const std::filesystem::path& dir() const { return dir_; }

  private:
    std::filesystem::path dir_;
    int dirfd_ = -1;
    bool created_ = false;
    std::vector<const char*> files_;
};

} // namespace

std::optional<GoOutput> go_module_run(std::string_view text, const std::vector<std::string>& args) {
    // The guard is declared before anything can fail, so every early return below still cleans up
    // the folder.
    std::uint64_t n = go_module_run_detail::seq().fetch_add(1);
    ModuleGuard module(go_module_run_detail::module_dir(n));
    if (!module.open())
        return std::nullopt;
    // go vet ./... needs a module, so a minimal go.mod is written next to the buffer, which is
    // saved as main.go.
    if (!module.write("go.mod", "module vorpane_buffer\n\ngo 1.21\n"))
        return std::nullopt;
    if (!module.write("main.go", text))
        return std::nullopt;

    vor::process::Options options;
    options.args = args;
    options.working_dir = module.dir().string();
    // GOPROXY=off and GOTOOLCHAIN=local keep go from fetching modules or toolchains over the
    // network.
    options.env = {{"GOPROXY", "off"}, {"GOTOOLCHAIN", "local"}};
    options.time_limit = tool_time_limit;
    options.output_limit = tool_output_limit;
    options.memory_limit = tool_memory_limit;
    auto run = vor::process::run("go", options);
    if (!run || run->timed_out || run->output_exceeded || run->memory_exceeded)
        return std::nullopt;
    // The exit code is passed back raw; a non-zero code from vet is still a usable result.
    return GoOutput{run->exit_code, std::move(run->out), std::move(run->err)};
}

std::vector<std::string> shellcheck_args() {
    return {"-f", "json", "-"};
}
std::vector<std::string> rustc_args(const std::string& out_path) {
    // "-" makes rustc read the crate from stdin; only metadata is emitted, and it goes to
    // out_path.
    return {"--crate-type", "lib", "--edition", "2021", "--error-format", "json", "--emit",
            "metadata",     "-o",  out_path,    "-"};
}

std::optional<ToolOutput> run_rustc(std::string_view text) {
    std::error_code ec;
    std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
    if (ec)
        tmp = "/tmp";
    std::string pattern = (tmp / "vorpane-rustc-XXXXXX").string();
    // mkdtemp makes the folder with mode 0700 under a name nobody else holds.
    if (!::mkdtemp(pattern.data()))
        return std::nullopt;
    std::filesystem::path dir = pattern;
    // The output file lies inside the fresh folder, and the folder is removed whether or not the
    // run succeeded.
    auto result = run_tool("rustc", rustc_args((dir / "out").string()), text);
    std::filesystem::remove_all(dir, ec);
    return result;
}
std::vector<std::string> clang_args(bool cpp) {
    // Input on stdin has no file extension, so -x names the language explicitly.
    return {"-fsyntax-only", "-x", cpp ? "c++" : "c", "-"};
}
std::vector<std::string> go_vet_args() {
    return {"vet", "./..."};
}

// Case-insensitive "error" gives Error; every other level, including a missing one, gives Warning.
Severity sev(std::string_view level) {
    if (level.size() != 5)
        return Severity::Warning;
    static constexpr std::string_view error = "error";
    for (std::size_t i = 0; i < 5; ++i) {
        char c = level[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != error[i])
            return Severity::Warning;
    }
    return Severity::Error;
}

std::optional<std::size_t> shellcheck_char_index(std::string_view line, std::uint64_t column) {
    if (column == 0)
        return std::nullopt;
    std::uint64_t visual = 1;
    std::size_t index = 0, pos = 0;
    // Visual columns advance one per character, but a tab jumps to the next stop of 8. From column
    // 1, a tab moves to 9, since ((1 - 1) / 8 + 1) * 8 + 1 = 9.
    while (visual < column) {
        if (pos >= line.size())
            return std::nullopt;
        if (line[pos] == '\t')
            visual = ((visual - 1) / 8 + 1) * 8 + 1;
        else
            ++visual;
        // Steps over a whole UTF-8 sequence, so index counts characters while pos counts bytes.
        pos += detail::utf8_len(static_cast<unsigned char>(line[pos]));
        ++index;
    }
    // A column inside a tab's stretch stands for the tab itself.
    if (visual > column && index > 0)
        --index;
    // Worked case: for "\tx" and column 5, the tab takes visual to 9 with index 1; 9 > 5, so index
    // drops to 0, the tab. Column 9 gives 1, the 'x'.
    return index;
}

namespace {

// The text of 1-based line `line` of `text` without its line break, or none.
std::optional<std::string_view> line_text(std::string_view text, std::uint64_t line) {
    if (line == 0)
        return std::nullopt;
    auto start = detail::line_start(text, line);
    // The start may equal the text's size when the text ends with '\n'; that line is empty.
    if (!start || *start > text.size())
        return std::nullopt;
    std::string_view rest = text.substr(*start);
    return rest.substr(0, rest.find('\n'));
}

// A tool's 1-based byte column on 1-based line `line` of `text` as a character column from 0
// (the byte column itself, less one, when the text has no such line).
CharCount char_column_of(std::string_view text, std::uint64_t line, std::uint64_t byte_column) {
    std::uint64_t byte = byte_column > 0 ? byte_column - 1 : 0;
    auto lt = line_text(text, line);
    // When the line does not exist, the byte column is used as it stands, so no finding is
    // dropped.
    return lt ? vor::core::utf8::char_column(*lt, ByteCount{byte}) : CharCount{byte};
}

// A finding of a tool that counts lines from 1 and columns in bytes from 1 (clang, go): one
// character at that place of `text`, or less when the column is 0.
Diagnostic at_byte_column(std::string_view text, std::uint64_t line, std::uint64_t column,
                          Severity severity, std::string_view message) {
    Diagnostic d;
    d.line = line > 0 ? line - 1 : 0;
    // For "é=1", where é takes two bytes, clang column 3 is byte 2, which is character 1. The end
    // uses column 4, byte 3, which is character 2.
    d.start_col = char_column_of(text, line, column);
    d.end_col = char_column_of(text, line, column + 1);
    // With column 0, start and end both come from byte 0, so the range stays empty.
    if (column > 0)
        d.end_col = std::max(d.end_col, d.start_col + CharCount{1});
    d.severity = severity;
    d.message = std::string(message);
    return d;
}

} // namespace

std::vector<Diagnostic> parse_shellcheck(std::string_view out, std::string_view text) {
    std::vector<Diagnostic> list;
    auto value = vor::json::parse(out);
    if (!value || !value->is_array())
        return list;
    std::size_t looked = 0;
    for (const Json& e : *value) {
        // Counts every element looked at, skipped ones included, so a huge array is read only up
        // to max_findings entries.
        if (looked++ >= max_findings)
            break;
        auto line = json_unsigned(e, "line");
        auto column = json_unsigned(e, "column");
        if (!line || !column)
            continue;
        auto end_column = json_unsigned(e, "endColumn");
        // With no endColumn, the finding covers one column.
        std::uint64_t end = end_column ? *end_column : *column + 1;
        Diagnostic d;
        d.line = *line > 0 ? *line - 1 : 0;
        d.start_col = CharCount{*column > 0 ? *column - 1 : 0};
        CharCount end0{end > 0 ? end - 1 : 0};
        // Columns are visual (tab stops of 8); turn them into characters of the line.
        if (auto lt = line_text(text, *line)) {
            if (auto s = shellcheck_char_index(*lt, *column))
                d.start_col = CharCount{*s};
            auto e_index = shellcheck_char_index(*lt, end);
            // An end past the end of the line is clamped to the line's character count. An end
            // column of 0 gives 0, which the max below then lifts.
            end0 = e_index   ? CharCount{*e_index}
                   : end > 0 ? vor::core::utf8::char_count(*lt)
                             : CharCount{};
        }
        d.end_col = std::max(end0, d.start_col + CharCount{1});
        auto level = e.find("level");
        d.severity = level != e.end() && level->is_string() ? sev(level->get<std::string>())
                                                            : Severity::Warning;
        auto code = json_unsigned(e, "code");
        auto message = e.find("message");
        // Prefixed with "SC" and the code, or SC0 when the code is missing.
        d.message = "SC" + std::to_string(code ? *code : 0) + ": " +
                    (message != e.end() && message->is_string() ? message->get<std::string>()
                                                                : std::string());
        list.push_back(std::move(d));
    }
    return list;
}

std::vector<Diagnostic> parse_rustc(std::string_view err) {
    std::vector<Diagnostic> list;
    // rustc writes one JSON object per stderr line, and lines that do not parse are skipped.
    for (std::string_view line : vor::split_lines(err, vor::CarriageReturn::drop)) {
        if (list.size() >= max_findings)
            break;
        auto value = vor::json::parse(line);
        if (!value || !value->is_object())
            continue;
        const Json& v = *value;
        auto level = v.find("level");
        if (level == v.end() || !level->is_string())
            continue;
        std::string lv = level->get<std::string>();
        // Only error and warning levels become findings; other levels are ignored.
        if (lv != "error" && lv != "warning")
            continue;
        auto message = v.find("message");
        if (message == v.end() || !message->is_string())
            continue;
        auto spans = v.find("spans");
        if (spans == v.end() || !spans->is_array() || spans->empty())
            continue;
        // The first span is used unless a span is marked primary.
        const Json* span = &(*spans)[0];
        for (const Json& s : *spans) {
            if (s.is_object() && s.contains("is_primary") && s["is_primary"] == Json(true)) {
                span = &s;
                break;
            }
        }
        auto line_start = json_unsigned(*span, "line_start");
        auto column_start = json_unsigned(*span, "column_start");
        if (!line_start || !column_start)
            continue;
        auto column_end = json_unsigned(*span, "column_end");
        std::uint64_t end = column_end ? *column_end : *column_start + 1;
        // rustc counts columns in characters, from 1.
        Diagnostic d;
        d.line = *line_start > 0 ? *line_start - 1 : 0;
        d.start_col = CharCount{*column_start > 0 ? *column_start - 1 : 0};
        // The end is at least one past the start, so an empty or reversed span still marks one
        // character.
        d.end_col = std::max(CharCount{end > 0 ? end - 1 : 0}, d.start_col + CharCount{1});
        d.severity = sev(lv);
        d.message = message->get<std::string>();
        list.push_back(std::move(d));
    }
    return list;
}

namespace {

// Splits `s` at ':' into at most `n` pieces; the last keeps any further colons.
std::vector<std::string_view> split_colon(std::string_view s, std::size_t n) {
    std::vector<std::string_view> pieces;
    // Stops one piece early so that the remainder goes whole into the last piece. With n = 4,
    // "3:5: error: a: b" gives "3", "5", " error" and " a: b".
    while (pieces.size() + 1 < n) {
        std::size_t c = s.find(':');
        if (c == std::string_view::npos)
            break;
        pieces.push_back(s.substr(0, c));
        s.remove_prefix(c + 1);
    }
    pieces.push_back(s);
    return pieces;
}

} // namespace

std::vector<Diagnostic> parse_clang(std::string_view err, std::string_view text) {
    std::vector<Diagnostic> list;
    static constexpr std::string_view prefix = "<stdin>:";
    for (std::string_view line : vor::split_lines(err, vor::CarriageReturn::drop)) {
        if (list.size() >= max_findings)
            break;
        // Only findings located in the stdin buffer are kept; other files, such as headers, are
        // skipped.
        if (line.substr(0, prefix.size()) != prefix)
            continue;
        auto pieces = split_colon(line.substr(prefix.size()), 4);
        if (pieces.size() < 4)
            continue;
        auto ln = parse_unsigned(trim(pieces[0]));
        auto col = parse_unsigned(trim(pieces[1]));
        if (!ln || !col)
            continue;
        std::string_view level = trim(pieces[2]);
        // Any other level, such as note, is skipped.
        if (level != "warning" && level != "error")
            continue;
        list.push_back(at_byte_column(text, *ln, *col, sev(level), trim(pieces[3])));
    }
    return list;
}

std::vector<Diagnostic> parse_go_vet(std::string_view err, std::string_view text) {
    std::vector<Diagnostic> list;
    for (std::string_view line : vor::split_lines(err, vor::CarriageReturn::drop)) {
        if (list.size() >= max_findings)
            break;
        Severity severity = Severity::Warning;
        // A line starting with "vet: " is treated as an error; every other line is a warning.
        if (line.substr(0, 5) == "vet: ") {
            line.remove_prefix(5);
            severity = Severity::Error;
        }
        // The "./" prefix is optional, and both forms are matched against main.go.
        if (line.substr(0, 2) == "./")
            line.remove_prefix(2);
        static constexpr std::string_view file = "main.go:";
        if (line.substr(0, file.size()) != file)
            continue;
        // Three pieces: line, column, and a message that keeps any colons of its own.
        auto pieces = split_colon(line.substr(file.size()), 3);
        if (pieces.size() < 3)
            continue;
        auto ln = parse_unsigned(trim(pieces[0]));
        auto col = parse_unsigned(trim(pieces[1]));
        if (!ln || !col)
            continue;
        list.push_back(at_byte_column(text, *ln, *col, severity, trim(pieces[2])));
    }
    return list;
}

} // namespace vor::diag
