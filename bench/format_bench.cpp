// Formatting speed: the built-in JSON formatter against `jq .` on the same 10 MB file, one JSON
// object of 100,000 keys (the repeated-key rule must stay linear), and a 5,000-line TOML file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "vor/process.hpp"
#include "vor_format/json.hpp"
#include "vor_format/toml.hpp"

namespace {

const std::string& json_10mb() {
    static const std::string text = [] {
        std::string s = "[";
        for (long i = 0; s.size() < 10'000'000; ++i) {
            if (i)
                s += ',';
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

const std::string& json_100k_keys() {
    static const std::string text = [] {
        std::string s = "{";
        for (int i = 0; i < 100'000; ++i) {
            if (i)
                s += ',';
            s += "\"key" + std::to_string(i) + "\":" + std::to_string(i);
        }
        s += ",\"key0\":\"repeated\",\"key99999\":\"repeated\"}";
        return s;
    }();
    return text;
}

const std::string& toml_5000_lines() {
    static const std::string text = [] {
        std::string s = "# generated\ntitle = \"bench\"\n\n";
        int lines = 3;
        for (int t = 0; lines < 5000; ++t) {
            s += "[section" + std::to_string(t) + "]\n";
            s += "name   =  \"item " + std::to_string(t) + "\"   # the name\n";
            s += "count= " + std::to_string(t * 7) + "\n";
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
        auto out = vor_format::json::format(text);
        if (!out.ok())
            state.SkipWithError(out.error().c_str());
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FormatJson10MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// `jq .` on the same text, read from a file, its output collected through a pipe.
void BM_JqJson10MB(benchmark::State& state) {
    char path[] = "/tmp/vor-format-bench-XXXXXX";
    int fd = ::mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    ::close(fd);
    std::ofstream(path, std::ios::binary) << json_10mb();
    vor::process::Options options;
    options.args = {".", path};
    for (auto _ : state) {
        auto run = vor::process::run("jq", options);
        if (!run.ok() || !run->success()) {
            state.SkipWithError(run.ok() ? "jq failed" : "jq is not installed");
            break;
        }
        benchmark::DoNotOptimize(run->out);
    }
    std::remove(path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * json_10mb().size()));
}
BENCHMARK(BM_JqJson10MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FormatJsonObject100kKeys(benchmark::State& state) {
    const std::string& text = json_100k_keys();
    for (auto _ : state) {
        auto out = vor_format::json::format(text);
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
        auto out = vor_format::toml::format(text);
        if (!out.ok())
            state.SkipWithError(out.error().c_str());
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FormatToml5000Lines)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
