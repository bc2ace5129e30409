#include "vor_core/utf8.hpp"

#include <gtest/gtest.h>

using namespace vor_core::utf8;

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
    EXPECT_EQ(char_count(s), 4u);
    EXPECT_EQ(byte_offset_of_char(s, 2), 3u);
    EXPECT_EQ(byte_offset_of_char(s, 3), 7u);
    EXPECT_EQ(byte_offset_of_char(s, 9), s.size());
}
