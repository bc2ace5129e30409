#pragma once
// Shared pieces of the fuzz targets: turning fuzz bytes into texts, and a private sandbox for
// targets whose code reads the environment (settings file, outside programs, files on disk).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

#include <algorithm>

namespace vor::fuzz {

// Deep nesting from a small input: `open` repeated `depth` times, `middle`, then `close`
// repeated `depth` times ("[[[1]]]", "{"a":{"a":1}}", "((x))", "> > > quote"...).
inline std::string nest(std::string_view open, std::string_view middle, std::string_view close,
                        std::size_t depth) {
    std::string out;
    out.reserve((open.size() + close.size()) * depth + middle.size());
    for (std::size_t i = 0; i < depth; ++i)
        out += open;
    out += middle;
    for (std::size_t i = 0; i < depth; ++i)
        out += close;
    return out;
}

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
inline bool is_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        std::size_t n = 0; // continuation bytes
        if (b >= 0xC2 && b < 0xE0)
            n = 1;
        else if (b >= 0xE0 && b < 0xF0)
            n = 2;
        else if (b >= 0xF0 && b < 0xF5)
            n = 3;
        else if (b >= 0x80)
            return false;
        if (text.size() - i <= n)
            return false;
        unsigned char lo = 0x80, hi = 0xBF; // the allowed range of the second byte
        if (b == 0xE0)
            lo = 0xA0;
        if (b == 0xED)
            hi = 0x9F;
        if (b == 0xF0)
            lo = 0x90;
        if (b == 0xF4)
            hi = 0x8F;
        for (std::size_t k = 1; k <= n; ++k) {
            auto c = static_cast<unsigned char>(text[i + k]);
            if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF))
                return false;
        }
        i += n + 1;
    }
    return true;
}

// The fuzz bytes, read from the front: selectors first, the text last, so that a seed is a
// few leading bytes followed by a real file.
class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size)
        : data_(reinterpret_cast<const char*>(data)), left_(size) {}

    std::uint8_t byte() {
        if (left_ == 0)
            return 0;
        --left_;
        return static_cast<std::uint8_t>(*data_++);
    }
    std::size_t pick(std::size_t count) { return byte() % count; }
    std::uint16_t u16() { return static_cast<std::uint16_t>(byte() | byte() << 8); }
    // A length byte (taken modulo max + 1), then that many bytes.
    std::string_view piece(std::size_t max) {
        std::size_t n = std::min<std::size_t>(byte() % (max + 1), left_);
        std::string_view out(data_, n);
        data_ += n;
        left_ -= n;
        return out;
    }
    std::string_view rest() {
        std::string_view out(data_, left_);
        data_ += left_;
        left_ = 0;
        return out;
    }

    // The text a target works on, after a mode byte: usually the remaining bytes as they are
    // (random bytes and mutations of the seed files); for a mode byte divisible by 8 ('P', '0',
    // '8', '@', 'H', 'X', 'p', 'x') a deeply nested text: a depth (two bytes, taken modulo
    // `max_depth`), the opening and the closing piece (length byte and up to 8 bytes each),
    // then the middle.
    std::string text(std::size_t max_depth = 20000) {
        if (byte() % 8 != 0)
            return std::string(rest());
        std::size_t depth = 1 + u16() % max_depth;
        std::string_view open = piece(8);
        std::string_view close = piece(8);
        return nest(open, rest(), close, depth);
    }

  private:
    const char* data_;
    std::size_t left_;
};

// Moves the process into a fresh folder that is its home, its temporary folder and its whole
// search path, so that settings, outside programs and relative paths stay inside it. Called
// once from LLVMFuzzerInitialize.
inline std::filesystem::path enter_sandbox(const char* name) {
    std::string pattern = (std::filesystem::temp_directory_path() / name).string() + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        std::abort();
    std::filesystem::path home(pattern);
    std::filesystem::create_directories(home / "bin");
    setenv("HOME", home.c_str(), 1);
    unsetenv("USERPROFILE");
    setenv("TMPDIR", home.c_str(), 1);
    setenv("PATH", (home / "bin").c_str(), 1); // empty: no outside program is found
    if (chdir(home.c_str()) != 0)
        std::abort();
    static std::filesystem::path made = home;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(made, ec);
    });
    return home;
}

} // namespace vor::fuzz
