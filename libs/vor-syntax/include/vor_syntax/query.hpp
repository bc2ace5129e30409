#pragma once
// A compiled tree-sitter query with its text predicates applied by us (the C library only
// reports them), and a capture cursor that skips every match whose predicates fail.
//
// Filtering predicates: #eq?, #not-eq?, #any-eq?, #any-not-eq?, #match?, #not-match?,
// #any-match?, #any-not-match?, #any-of?, #not-any-of?. Property predicates (#is?, #is-not?,
// #set!) filter nothing; other predicates are ignored. A malformed predicate or an invalid
// regular expression makes the whole query fail to compile.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "vor/result.hpp"
#include "vor_syntax/limits.hpp"

namespace re2 {
class RE2;
}

namespace vor::syntax {

class Query {
  public:
    // Compiles `source` against `language`. The error names the problem and its byte offset.
    static vor::Result<std::shared_ptr<const Query>> compile(const TSLanguage* language,
                                                             std::string_view source);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    const TSQuery* raw() const { return query_; }
    std::uint32_t capture_count() const;
    std::string_view capture_name(std::uint32_t index) const;
    // Whether every text predicate of the match's pattern holds for `text` (the parsed text).
    bool satisfies(const TSQueryMatch& match, std::string_view text) const;

    struct Predicate;

  private:
    Query() = default;
    TSQuery* query_ = nullptr;
    std::vector<std::vector<Predicate>> predicates_; // per pattern
};

// Walks the captures of a query over a syntax tree in the cursor's order, leaving out the
// captures of matches whose text predicates fail. One cursor per walk; never shared.
class CaptureCursor {
  public:
    // `text` must outlive the cursor. With a range, only matches intersecting it come out.
    // Matches start at most limits::max_query_depth levels below `root`. With a deadline (which
    // must outlive the cursor), the walk ends early once it has expired: see cancelled().
    CaptureCursor(const Query& query, TSNode root, std::string_view text,
                  std::optional<std::pair<std::uint32_t, std::uint32_t>> byte_range = std::nullopt,
                  const limits::Deadline* deadline = nullptr);
    ~CaptureCursor();
    CaptureCursor(const CaptureCursor&) = delete;
    CaptureCursor& operator=(const CaptureCursor&) = delete;

    struct Capture {
        TSNode node;
        std::uint32_t index; // capture index in the query
    };
    // The next capture that survives the predicates, or none at the end.
    std::optional<Capture> next();
    // Whether the walk was given up at the deadline (so it ended before its last capture).
    bool cancelled() const { return cancelled_; }

  private:
    const Query& query_;
    std::string_view text_;
    TSQueryCursor* cursor_;
    const limits::Deadline* deadline_ = nullptr;
    TSQueryCursorOptions options_{};
    bool cancelled_ = false;
};

} // namespace vor::syntax
