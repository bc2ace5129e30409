#pragma once
// Positions and lengths in a text, each in its own unit: bytes of UTF-8, characters (Unicode
// scalar values: the columns the back end sends) and UTF-16 code units (the page's offsets).
// Each unit is a type of its own, so a byte offset never passes for a column: counts of one unit
// add, subtract and compare with each other only, and a conversion goes through the text
// (vor_core/utf8.hpp).
#include <compare>
#include <cstdint>
#include <iosfwd>

namespace vor::core {

template <typename Unit> class Count {
  public:
    constexpr Count() = default;
    constexpr explicit Count(std::uint64_t value) : value_(value) {}

    constexpr std::uint64_t value() const { return value_; }

    constexpr Count& operator+=(Count other) {
        value_ += other.value_;
        return *this;
    }
    constexpr Count& operator-=(Count other) {
        value_ -= other.value_;
        return *this;
    }
    constexpr Count& operator++() {
        ++value_;
        return *this;
    }
    friend constexpr Count operator+(Count a, Count b) { return a += b; }
    friend constexpr Count operator-(Count a, Count b) { return a -= b; }
    friend constexpr bool operator==(Count, Count) = default;
    friend constexpr std::strong_ordering operator<=>(Count, Count) = default;

  private:
    std::uint64_t value_ = 0;
};

struct ByteUnit;
struct CharUnit;
struct Utf16Unit;

// A byte offset or length in UTF-8 text.
using ByteCount = Count<ByteUnit>;
// A column or length in characters (Unicode scalar values).
using CharCount = Count<CharUnit>;
// An offset or length in UTF-16 code units.
using Utf16Count = Count<Utf16Unit>;

template <typename Char, typename Traits, typename Unit>
std::basic_ostream<Char, Traits>& operator<<(std::basic_ostream<Char, Traits>& os, Count<Unit> c) {
    return os << c.value();
}

inline namespace literals {
constexpr ByteCount operator""_byte(unsigned long long v) {
    return ByteCount{v};
}
constexpr CharCount operator""_char(unsigned long long v) {
    return CharCount{v};
}
constexpr Utf16Count operator""_utf16(unsigned long long v) {
    return Utf16Count{v};
}
} // namespace literals

} // namespace vor::core
