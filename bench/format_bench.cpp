// Formatting speed: the built-in JSON formatter against `jq .` on the same 10 MB file and on one
// JSON object of 100,000 keys (the repeated-key check must stay linear), both in process and as
// whole processes reading a file and writing through a pipe; a 5,000-line TOML file; and Markdown
// nested deep (quotes, lists, emphasis) at growing depths, whose time must grow linearly with the
// depth.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "vor/process.hpp"
#include "vor_format/json.hpp"
#include "vor_format/markdown.hpp"
#include "vor_format/toml.hpp"

namespace {

const std::string& json_10mb() {
    static const std::string text = [] {
        std::string s = "[";
        // Size is checked before each object is added, so the text ends a little past 10,000,000
        // bytes, not exactly at it.
        for (long i = 0; s.size() < 10'000'000; ++i) {
            // A comma goes before every element except the first, which keeps the array valid.
            if (i)
                s += ',';
            // std::to_string of a double prints six decimals, so for i = 3 the score is written as
            // 3.750000.
            s += "{\"id\":" + std::to_string(i) + ",\"name\":\"user \\u00e9 " + std::to_string(i) +
                 "\",\"score\":" + std::to_string(i * 1.25) +
                 ",\"active\":" + (i % 2 ? "true" : "false") +
                 ",\"tags\":[\"alpha\",\"beta\",\"gamma\"],\"nested\":{\"x\":" +
                 std::to_string(i % 977) + ",\"y\":null,\"path\":\"a\\/b\\\\c\\n\"}}";
        }
        return s + "]";
    }();
    return text;
}

// A single flat object with keys key0 to key99999, all different and each mapped to its own index,
// for example {"key0":0,"key1":1,…}. Its size grows with the key count alone.
const std::string& json_100k_keys() {
    static const std::string text = [] {
        std::string s = "{";
        for (int i = 0; i < 100'000; ++i) {
            if (i)
                s += ',';
            s += "\"key" + std::to_string(i) + "\":" + std::to_string(i);
        }
        return s + "}";
    }();
    return text;
}

// The header counts as 3 lines and each section adds 9 (eight lines plus a blank). The loop ends
// at the first count of 5000 or more: 3 + 9 × 555 = 4998 is too few, so sections 0 to 555 are
// written, 5007 lines in all.
const std::string& toml_5000_lines() {
    static const std::string text = [] {
        std::string s = "# generated\ntitle = \"bench\"\n\n";
        int lines = 3;
        for (int t = 0; lines < 5000; ++t) {
            s += "[section" + std::to_string(t) + "]\n";
            // Spacing around '=', inside brackets and before comments varies from line to line,
            // and sections differ only in their numbers.
            s += "name   =  \"item " + std::to_string(t) + "\"   # the name\n";
            s += "count= " + std::to_string(t * 7) + "\n";
            // t % 100 makes the fraction, so t = 5 and t = 105 both give ratio = 0.5.
            s += "ratio = 0." + std::to_string(t % 100) + " # a ratio\n";
            s += "tags = [ \"one\",\"two\" ,\"three\" ]\n";
            s += "long = [\"" + std::string(30, 'a') + "\", \"" + std::string(30, 'b') + "\", \"" +
                 std::string(30, 'c') + "\"]\n";
            s += "inline = {a=1,b=\"x\"}\n";
            s += "when = 1979-05-27T07:32:00Z\n\n";
            lines += 9;
        }
        return s;
    }();
    return text;
}

void BM_FormatJson10MB(benchmark::State& state) {
    const std::string& text = json_10mb();
    for (auto _ : state) {
        auto out = vor::format::json::format(text);
        if (!out.ok())
            state.SkipWithError(out.error().c_str());
        benchmark::DoNotOptimize(out);
    }
    // Bytes per iteration times the iteration count lets the report show throughput next to time.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FormatJson10MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// A text in a temporary file for as long as a benchmark runs.
class TempFile {
  public:
    // mkstemp creates a file with a unique name, and its descriptor is closed at once so the
    // stream can reopen it by path. If creation fails, path_ stays empty; the caller checks for
    // that, and the destructor then has nothing to remove.
    explicit TempFile(const std::string& text) {
        char tmpl[] = "/tmp/vor-format-bench-XXXXXX";
        int fd = ::mkstemp(tmpl);
        if (fd < 0)
            return;
        ::close(fd);
        path_ = tmpl;
        std::ofstream(path_, std::ios::binary) << text;
    }
    ~TempFile() {
        if (!path_.empty())
            std::remove(path_.c_str());
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// `program args... file` as a whole process, its output collected through a pipe.
void run_on_file(benchmark::State& state, const char* program, std::vector<std::string> args,
                 const std::string& text) {
    // The file is written once, before timing starts. Each iteration then runs the program anew,
    // so process start-up and reading the file are measured too.
    TempFile file(text);
    if (file.path().empty()) {
        state.SkipWithError("no temporary file");
        return;
    }
    vor::process::Options options;
    options.args = std::move(args);
    // The file path goes after any given arguments, so jq gets "." and then the file.
    options.args.push_back(file.path());
    for (auto _ : state) {
        auto run = vor::process::run(program, options);
        if (!run.ok() || !run->success()) {
            // Tells apart a program that could not be started from one that exited unsuccessfully.
            // The loop ends at the first failure.
            state.SkipWithError(run.ok() ? "the program failed" : "the program is not installed");
            break;
        }
        benchmark::DoNotOptimize(run->out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ProcessFormatJson10MB(benchmark::State& state) {
    // VOR_JSON_FORMAT names the formatter program and is passed no arguments other than the file.
    run_on_file(state, VOR_JSON_FORMAT, {}, json_10mb());
}
BENCHMARK(BM_ProcessFormatJson10MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProcessJqJson10MB(benchmark::State& state) {
    run_on_file(state, "jq", {"."}, json_10mb());
}
BENCHMARK(BM_ProcessJqJson10MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProcessFormatJsonObject100kKeys(benchmark::State& state) {
    run_on_file(state, VOR_JSON_FORMAT, {}, json_100k_keys());
}
BENCHMARK(BM_ProcessFormatJsonObject100kKeys)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProcessJqJsonObject100kKeys(benchmark::State& state) {
    run_on_file(state, "jq", {"."}, json_100k_keys());
}
BENCHMARK(BM_ProcessJqJsonObject100kKeys)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FormatJsonObject100kKeys(benchmark::State& state) {
    const std::string& text = json_100k_keys();
    for (auto _ : state) {
        auto out = vor::format::json::format(text);
        if (!out.ok())
            state.SkipWithError(out.error().c_str());
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FormatJsonObject100kKeys)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FormatToml5000Lines(benchmark::State& state) {
    const std::string& text = toml_5000_lines();
    for (auto _ : state) {
        auto out = vor::format::toml::format(text);
        if (!out.ok())
            state.SkipWithError(out.error().c_str());
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FormatToml5000Lines)->Unit(benchmark::kMillisecond)->UseRealTime();

// Returns n copies of piece back to back, reserved in one allocation; for example, repeat("> ", 3)
// gives "> > > ".
std::string repeat(std::string_view piece, long n) {
    std::string s;
    s.reserve(piece.size() * static_cast<std::size_t>(n));
    for (long i = 0; i < n; ++i)
        s += piece;
    return s;
}

void format_markdown(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        auto out = vor::format::markdown::format(text);
        if (!out.ok())
            state.SkipWithError(out.error().c_str());
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    // The input size goes into a counter so that time per depth can be compared with bytes across
    // the registered depths.
    state.counters["bytes"] = static_cast<double>(text.size());
}

// Nesting `depth` deep: `open` that many times, "x", then `close` that many times. 10,000
// quotes ("> > > … x") are 20 KB and already in the style; 20,000 quotes without blanks
// (">>> … x") are 20 KB that the formatter rewrites and checks.
struct Nesting {
    const char* name;
    const char* open;
    const char* close;
};

void BM_FormatMarkdownNested(benchmark::State& state, Nesting n) {
    const long depth = state.range(0);
    // For Emphasis at depth 2 this builds "**x**\n". Quotes and lists have an empty close, so they
    // only open.
    format_markdown(state, repeat(n.open, depth) + "x" + repeat(n.close, depth) + "\n");
}

// Runs during static initialization, before BENCHMARK_MAIN's main, and registers 4 nesting kinds
// at 4 depths each: 16 benchmarks named like BM_FormatMarkdownNestedLists/5000.
const int registered = [] {
    for (Nesting n : {Nesting{"Quotes", "> ", ""}, Nesting{"QuotesWithoutBlanks", ">", ""},
                      Nesting{"Lists", "- ", ""}, Nesting{"Emphasis", "*", "*"}})
        benchmark::RegisterBenchmark((std::string("BM_FormatMarkdownNested") + n.name).c_str(),
                                     BM_FormatMarkdownNested, n)
            ->Arg(2500)
            ->Arg(5000)
            ->Arg(10000)
            ->Arg(20000)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    // The value exists only so the registering lambda has a variable to initialize.
    return 0;
}();

} // namespace

BENCHMARK_MAIN();
