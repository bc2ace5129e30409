/*
 * Tests how `Buffer` cuts text into lines and how `Document` normalises CR LF line ends while
 * remembering the original style. In each case the text must also round-trip unchanged.
 */
#include "vor_core/buffer.hpp"
#include "vor_core/document.hpp"

#include <gtest/gtest.h>

using vor::core::buffer::Buffer;
using vor::core::document::Document;

TEST(Buffer, LineModel) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // In each case, a final break does not open an empty line, and empty text is one empty line.
    // CR LF is removed whole, while lone CR, VT, FF and the multi-byte breaks end a line but stay
    // in it.
    const Case cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\nb", {"a", "b"}},
        {"\n", {""}},
        {"\n\n", {"", ""}},
        {"one\r\ntwo", {"one", "two"}},
        {"one\rtwo", {"one\r", "two"}},
        {"one\x0Btwo", {"one\x0B", "two"}},
        {"one\x0Ctwo", {"one\x0C", "two"}},
        {"one\xC2\x85two", {"one\xC2\x85", "two"}},
        {"one\xE2\x80\xA8two", {"one\xE2\x80\xA8", "two"}},
        {"one\xE2\x80\xA9two\n", {"one\xE2\x80\xA9", "two"}},
        {"\xC3\xA9\n\xE2\x82\xAC", {"\xC3\xA9", "\xE2\x82\xAC"}},
    };
    for (const auto& c : cases) {
        Buffer b = Buffer::from_text(c.text);
        ASSERT_EQ(b.line_count(), c.lines.size()) << c.text;
        for (size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(b.line(i), c.lines[i]) << c.text;
        // Asking for a line just past the last one must give none.
        EXPECT_FALSE(b.line(c.lines.size()).has_value());
        EXPECT_EQ(b.text(), c.text);
    }
}

TEST(Document, NormalisesCrlfAndDetectsBeforehand) {
    Document d = Document::from_text("dir.x/notes.PY", "a\r\nb\r\n");
    EXPECT_EQ(d.text(), "a\nb\n");
    // The line-end style is detected from the raw text, before CR LF becomes LF.
    EXPECT_EQ(d.eol, vor::core::Eol::Crlf);
    EXPECT_EQ(d.language, vor::core::Language::Python);
    EXPECT_EQ(d.path, "dir.x/notes.PY");
    EXPECT_EQ(d.buffer.line_count(), 2u);

    // One pass: "\r\r\n" keeps its first "\r", and the buffer then sees a CR LF pair again.
    Document twice = Document::from_text("", "x\r\r\ny");
    EXPECT_EQ(twice.text(), "x\r\ny");
    EXPECT_EQ(twice.buffer.line_count(), 2u);
    EXPECT_EQ(twice.buffer.line(0), "x");

    Document lone = Document::from_text("", "a\rb");
    // A lone CR is not converted, and it stays in its line.
    EXPECT_EQ(lone.text(), "a\rb");
    EXPECT_EQ(lone.buffer.line(0), "a\r");
}
