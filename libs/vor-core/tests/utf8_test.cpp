#include "vor_core/utf8.hpp"

#include <gtest/gtest.h>

using namespace vor::core::utf8;

TEST(Utf8, DecodeReplacesMaximalSubparts) {
    const std::pair<std::string, std::string> cases[] = {
        {"f\xFFo", "f\xEF\xBF\xBDo"},
        {"\xE1\x80"
         "A",
         "\xEF\xBF\xBD"
         "A"},
        {"\xE0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF0\x9F\x98", "\xEF\xBF\xBD"},
        {"\xEF\xBB\xBFok", "\xEF\xBB\xBFok"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(decode_lossy(in), out);
        EXPECT_TRUE(is_valid(decode_lossy(in)));
    }
    EXPECT_FALSE(is_valid("\xFF"));
}

using namespace vor::core::literals;

// Long runs of ASCII are passed over eight bytes at a time: what follows them is still checked,
// wherever it falls.
TEST(Utf8, IsValidAfterLongAsciiRuns) {
    for (std::size_t run = 0; run < 20; ++run) {
        const std::string ascii(run, 'a');
        for (const char* tail : {"", "\xC3\xA9", "\xF0\x9F\x98\x80z",
                                 "b\xE2\x82\xAC"
                                 "cdefghij"})
            EXPECT_TRUE(is_valid(ascii + tail + ascii)) << run << " " << tail;
        for (const char* tail : {"\xFF", "\xC3", "\xED\xA0\x80", "\xC0\xAF", "\x80"})
            EXPECT_FALSE(is_valid(ascii + tail + ascii)) << run << " " << tail;
    }
}

TEST(Utf8, CharColumns) {
    std::string s = "a\xC3\xA9\xF0\x9F\x98\x80z";
    EXPECT_EQ(char_count(s), 4_char);
    EXPECT_EQ(byte_offset_of_char(s, 2_char), 3_byte);
    EXPECT_EQ(byte_offset_of_char(s, 3_char), 7_byte);
    EXPECT_EQ(byte_offset_of_char(s, 9_char), vor::core::ByteCount{s.size()});
}

// The three units over lines that hold an emoji, a CJK Extension B character and a combining
// mark before "os": bytes, characters and UTF-16 code units all differ.
TEST(Utf8, UnitsOfOneLine) {
    struct Case {
        std::string before;
        vor::core::CharCount chars;
        vor::core::Utf16Count utf16;
    };
    const Case cases[] = {
        {"s = \"\xF0\x9F\x98\x80\"; import ", 16_char, 17_utf16}, // U+1F600, 4 bytes
        {"t = \"\xF0\xA0\x80\x80\"; import ", 16_char, 17_utf16}, // U+20000, 4 bytes
        {"u = \"e\xCC\x81\"; import ", 17_char, 17_utf16},        // e + U+0301, 3 bytes
        {"plain ascii ", 12_char, 12_utf16},
    };
    for (const Case& c : cases) {
        std::string line = c.before + "os";
        vor::core::ByteCount at{c.before.size()};
        EXPECT_EQ(char_count(c.before), c.chars) << c.before;
        EXPECT_EQ(utf16_count(c.before), c.utf16) << c.before;
        EXPECT_EQ(char_column(line, at), c.chars) << c.before;
        EXPECT_EQ(byte_offset_of_char(line, c.chars), at) << c.before;
    }
}

TEST(Utf8, CharColumnOfAByteInsideACharacter) {
    std::string s = "a\xF0\x9F\x98\x80"
                    "b";
    EXPECT_EQ(char_column(s, 0_byte), 0_char);
    EXPECT_EQ(char_column(s, 1_byte), 1_char);
    EXPECT_EQ(char_column(s, 3_byte), 1_char); // inside the emoji: its start
    EXPECT_EQ(char_column(s, 5_byte), 2_char);
    EXPECT_EQ(char_column(s, 6_byte), 3_char);
    EXPECT_EQ(char_column(s, 99_byte), 3_char); // clamped to the line
}
