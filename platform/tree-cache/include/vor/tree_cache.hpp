#pragma once
// Re-parsing a text that changed a little: the trees of a few recent texts are kept, and a new
// text is parsed from the most alike of them, told the one edit that turns that text into the
// new one (found from their common prefix and suffix). tree-sitter then parses only what the
// edit touched. Safe to use from several threads at once.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "vor/lint_limits.hpp"

namespace vor::tree_cache {

// The edit that turns `before` into `after`: the bytes after their common prefix and before
// their common suffix, with tree-sitter's points (rows, byte columns).
TSInputEdit edit_between(std::string_view before, std::string_view after);

struct TreeDeleter {
    void operator()(TSTree* t) const { ts_tree_delete(t); }
};
using TreePtr = std::unique_ptr<TSTree, TreeDeleter>;

// Deletes a tree. A large one (which takes a while to free) is handed to a background thread,
// so that the caller's answer need not wait for it; at most a few wait there at a time, beyond
// that the caller deletes its tree itself.
void delete_later(TreePtr tree);
// Returns when the trees handed to the background thread are deleted.
void wait_for_deletions();

// Owns a tree and deletes it with delete_later.
struct LaterDeleter {
    void operator()(TSTree* t) const { delete_later(TreePtr(t)); }
};
using LaterTreePtr = std::unique_ptr<TSTree, LaterDeleter>;

// The bytes that tree-sitter holds of those this thread allocated (a tree freed on another
// thread counts there): what a parse on this thread takes is the difference over it. Counted
// from the first parse through a tree cache on.
std::int64_t thread_tree_bytes();

// A parse and what it was parsed from.
struct Reparse {
    TreePtr tree; // the tree of the text (none only when tree-sitter gives up)
    // What tree-sitter took for the tree: the new parts of an incremental parse, all of it for
    // a new one or for the same text again (as far as it was counted).
    std::size_t bytes = 0;
    bool incremental = false;                  // parsed from the tree of a recent text
    TSInputEdit edit{};                        // the edit that turned that text into this one
    TreePtr previous;                          // that text's tree, with the edit applied
    std::shared_ptr<const void> previous_data; // what the caller attached to that text
};

class TreeCache {
  public:
    // At most `max_entries` texts of at most `max_bytes` together; a longer text is parsed but
    // not kept.
    TreeCache(const TSLanguage* language, std::size_t max_entries = 4,
              std::size_t max_bytes = std::size_t{16} << 20);
    ~TreeCache();
    TreeCache(const TreeCache&) = delete;
    TreeCache& operator=(const TreeCache&) = delete;

    // The tree of `text` (none when tree-sitter gives up, or when the parse meets the deadline
    // or would take more memory than allowed). The caller owns it.
    TreePtr parse(std::string_view text, vor::lint_limits::Allowance allowance = {}) {
        return reparse(text, allowance).tree;
    }
    Reparse reparse(std::string_view text, vor::lint_limits::Allowance allowance = {});
    // Keeps `data` (the caller's own form of the tree, say) with the text's tree, for the next
    // reparse that starts from this text.
    void attach(std::string_view text, std::shared_ptr<const void> data);

    // How the last parse went (for tests and benchmarks).
    bool last_was_incremental() const;
    void clear();

  private:
    struct Entry {
        std::string text;
        TSTree* tree;
        std::uint64_t used;
        std::shared_ptr<const void> data;
        std::size_t bytes; // what the tree takes, about
    };
    const TSLanguage* language_;
    std::size_t max_entries_, max_bytes_;
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::uint64_t clock_ = 0;
    bool last_incremental_ = false;
};

} // namespace vor::tree_cache
