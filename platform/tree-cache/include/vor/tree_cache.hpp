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

// A parse and what it was parsed from.
struct Reparse {
    TreePtr tree;             // the tree of the text (none only when tree-sitter gives up)
    bool incremental = false; // parsed from the tree of a recent text
    TSInputEdit edit{};       // the edit that turned that text into this one
    TreePtr previous;         // that text's tree, with the edit applied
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

    // The tree of `text` (none only when tree-sitter gives up). The caller owns it.
    TreePtr parse(std::string_view text) { return reparse(text).tree; }
    Reparse reparse(std::string_view text);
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
    };
    const TSLanguage* language_;
    std::size_t max_entries_, max_bytes_;
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::uint64_t clock_ = 0;
    bool last_incremental_ = false;
};

} // namespace vor::tree_cache
