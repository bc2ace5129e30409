// Every text conversion, picked by the first byte (or an operation name made of fuzz bytes).
#include <array>

#include "fuzz.hpp"
#include "vor_convert/lib.hpp"

namespace {

// The 27 operation names that apply accepts.
constexpr std::array<std::string_view, 27> ops = {
    "case.upper", "case.lower",     "case.title",    "case.snake",    "case.camel", "case.kebab",
    "lines.sort", "lines.sortdesc", "lines.dedupe",  "lines.reverse", "url.encode", "url.decode",
    "hex.encode", "hex.decode",     "base64.encode", "base64.decode", "jwt.decode", "hash.md5",
    "hash.sha1",  "hash.sha256",    "json.minify",   "json>yaml",     "json>toml",  "yaml>json",
    "yaml>toml",  "toml>json",      "toml>yaml",
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vor::fuzz::Input in(data, size);
    // One of 28 values: 0 to 26 choose a listed name, and 27 builds a name from up to 16 fuzz
    // bytes, so unknown names are tried too.
    std::size_t pick = in.pick(ops.size() + 1);
    std::string op(pick < ops.size() ? ops[pick] : in.piece(16));
    (void)vor::convert::apply(op, in.text(1000));
    return 0;
}
