#include "vor/tree_cache.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <malloc.h>

namespace vor::tree_cache {

namespace {

TSPoint point_at(std::string_view text, std::size_t offset) {
    TSPoint p{0, 0};
    std::size_t line_start = 0;
    const char* base = text.data();
    const char* at = base;
    const char* end = base + offset;
    while (at < end) {
        const void* nl = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
        if (!nl)
            break;
        ++p.row;
        at = static_cast<const char*>(nl) + 1;
        line_start = static_cast<std::size_t>(at - base);
    }
    p.column = static_cast<std::uint32_t>(offset - line_start);
    return p;
}

std::size_t common_prefix(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    // Whole blocks first.
    while (i + 64 <= n && std::memcmp(a.data() + i, b.data() + i, 64) == 0)
        i += 64;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

std::size_t common_suffix(std::string_view a, std::string_view b, std::size_t limit) {
    std::size_t i = 0;
    while (i + 64 <= limit &&
           std::memcmp(a.data() + a.size() - i - 64, b.data() + b.size() - i - 64, 64) == 0)
        i += 64;
    while (i < limit && a[a.size() - 1 - i] == b[b.size() - 1 - i])
        ++i;
    return i;
}

struct ParserDeleter {
    void operator()(TSParser* p) const { ts_parser_delete(p); }
};

// The background thread that deletes large trees. It lives as long as the program (trees may
// be handed to it while static objects are destroyed), and trees still waiting when the program
// ends are left to the end of the process.
class Reaper {
  public:
    static constexpr std::size_t max_waiting = 4;

    Reaper() {
        std::thread([this] { run(); }).detach();
    }
    // False when too many trees wait already.
    bool take(TSTree* tree) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (waiting_.size() >= max_waiting)
                return false;
            waiting_.push_back(tree);
        }
        wake_.notify_one();
        return true;
    }
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        idle_.wait(lock, [&] { return waiting_.empty() && !deleting_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::vector<TSTree*> waiting_;
    bool deleting_ = false;

    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (true) {
            wake_.wait(lock, [&] { return !waiting_.empty(); });
            TSTree* tree = waiting_.back();
            waiting_.pop_back();
            deleting_ = true;
            lock.unlock();
            ts_tree_delete(tree);
            lock.lock();
            deleting_ = false;
            if (waiting_.empty())
                idle_.notify_all();
        }
    }
};

Reaper& reaper() {
    static Reaper* r = new Reaper;
    return *r;
}

} // namespace

void delete_later(TreePtr tree) {
    // Below this many nodes, deleting costs less than a millisecond.
    constexpr std::uint32_t large = 100000;
    if (!tree || ts_node_descendant_count(ts_tree_root_node(tree.get())) < large)
        return;
    if (reaper().take(tree.get()))
        tree.release();
}

void wait_for_deletions() {
    reaper().wait();
}

TSInputEdit edit_between(std::string_view before, std::string_view after) {
    std::size_t prefix = common_prefix(before, after);
    std::size_t limit = std::min(before.size(), after.size()) - prefix;
    std::size_t suffix = common_suffix(before, after, limit);
    TSInputEdit e{};
    e.start_byte = static_cast<std::uint32_t>(prefix);
    e.old_end_byte = static_cast<std::uint32_t>(before.size() - suffix);
    e.new_end_byte = static_cast<std::uint32_t>(after.size() - suffix);
    e.start_point = point_at(before, e.start_byte);
    e.old_end_point = point_at(before, e.old_end_byte);
    e.new_end_point = point_at(after, e.new_end_byte);
    return e;
}

TreeCache::TreeCache(const TSLanguage* language, std::size_t max_entries, std::size_t max_bytes)
    : language_(language), max_entries_(max_entries), max_bytes_(max_bytes) {}

TreeCache::~TreeCache() {
    clear();
}

void TreeCache::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Entry& e : entries_)
        ts_tree_delete(e.tree);
    entries_.clear();
}

bool TreeCache::last_was_incremental() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_incremental_;
}

namespace {

// tree-sitter's memory, counted per thread: its allocations go through these.
thread_local std::int64_t tree_bytes = 0;

void* counted_malloc(std::size_t n) {
    void* p = std::malloc(n);
    if (p)
        tree_bytes += static_cast<std::int64_t>(malloc_usable_size(p));
    return p;
}
void* counted_calloc(std::size_t n, std::size_t size) {
    void* p = std::calloc(n, size);
    if (p)
        tree_bytes += static_cast<std::int64_t>(malloc_usable_size(p));
    return p;
}
void* counted_realloc(void* old, std::size_t n) {
    std::int64_t before = old ? static_cast<std::int64_t>(malloc_usable_size(old)) : 0;
    void* p = std::realloc(old, n);
    if (p || n == 0)
        tree_bytes += (p ? static_cast<std::int64_t>(malloc_usable_size(p)) : 0) - before;
    return p;
}
void counted_free(void* p) {
    if (p)
        tree_bytes -= static_cast<std::int64_t>(malloc_usable_size(p));
    std::free(p);
}

void count_tree_memory() {
    static std::once_flag once;
    std::call_once(once, [] {
        ts_set_allocator(counted_malloc, counted_calloc, counted_realloc, counted_free);
    });
}

struct ParseState {
    std::string_view text;
    vor::lint_limits::Allowance allowance;
    std::int64_t start_bytes;
};

// Parses `text` against `old_tree` (may be null) until done, or until the allowance's deadline
// passes or its memory is taken.
TSTree* parse_within(TSParser* parser, const TSTree* old_tree, std::string_view text,
                     vor::lint_limits::Allowance allowance) {
    if (!allowance.deadline && allowance.memory == SIZE_MAX)
        return ts_parser_parse_string(parser, old_tree, text.data(),
                                      static_cast<std::uint32_t>(text.size()));
    ParseState state{text, allowance, tree_bytes};
    TSInput input{};
    input.payload = &state;
    input.read = [](void* payload, std::uint32_t byte, TSPoint, std::uint32_t* bytes_read) {
        const std::string_view t = static_cast<ParseState*>(payload)->text;
        if (byte >= t.size()) {
            *bytes_read = 0;
            return "";
        }
        *bytes_read = static_cast<std::uint32_t>(t.size() - byte);
        return t.data() + byte;
    };
    input.encoding = TSInputEncodingUTF8;
    TSParseOptions options{};
    options.payload = &state;
    options.progress_callback = [](TSParseState* p) {
        const auto& s = *static_cast<const ParseState*>(p->payload);
        return (s.allowance.deadline && s.allowance.deadline->expired()) ||
               tree_bytes - s.start_bytes >
                   static_cast<std::int64_t>(std::min<std::size_t>(s.allowance.memory, INT64_MAX));
    };
    return ts_parser_parse_with_options(parser, old_tree, input, options);
}

} // namespace

std::int64_t thread_tree_bytes() {
    return tree_bytes;
}

Reparse TreeCache::reparse(std::string_view text, vor::lint_limits::Allowance allowance) {
    count_tree_memory();
    Reparse out;
    if (text.size() >= (std::size_t{1} << 32))
        return out;
    // The most alike recent text: the longest common prefix and suffix, if that is at least
    // half of the new text (else parsing afresh is as quick).
    std::string base_text;
    std::size_t base_index = SIZE_MAX, base_bytes = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::size_t best = 0;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const std::string& old = entries_[i].text;
            std::size_t prefix = common_prefix(old, text);
            std::size_t suffix =
                common_suffix(old, text, std::min(old.size(), text.size()) - prefix);
            std::size_t same = prefix + suffix;
            if (same > best && same * 2 >= text.size()) {
                best = same;
                base_index = i;
            }
        }
        if (base_index != SIZE_MAX) {
            base_text = entries_[base_index].text;
            out.previous.reset(ts_tree_copy(entries_[base_index].tree));
            out.previous_data = entries_[base_index].data;
            base_bytes = entries_[base_index].bytes;
            entries_[base_index].used = ++clock_;
        }
    }
    if (out.previous && base_text == text) {
        // The same text again.
        out.incremental = true;
        out.edit = edit_between(text, text);
        out.tree.reset(ts_tree_copy(out.previous.get()));
        out.bytes = base_bytes;
        std::lock_guard<std::mutex> lock(mutex_);
        last_incremental_ = true;
        return out;
    }
    std::unique_ptr<TSParser, ParserDeleter> parser(ts_parser_new());
    ts_parser_set_language(parser.get(), language_);
    if (out.previous) {
        out.edit = edit_between(base_text, text);
        ts_tree_edit(out.previous.get(), &out.edit);
    }
    const std::int64_t before = tree_bytes;
    out.tree.reset(parse_within(parser.get(), out.previous.get(), text, allowance));
    parser.reset(); // what it holds besides the tree is counted as freed
    out.bytes = static_cast<std::size_t>(std::max<std::int64_t>(tree_bytes - before, 0));
    out.incremental = out.previous != nullptr;
    if (!out.tree)
        return out;

    std::lock_guard<std::mutex> lock(mutex_);
    last_incremental_ = out.incremental;
    if (text.size() > max_bytes_)
        return out;
    // The text replaces the one it came from (that document moved on), else the least
    // recently used one goes when the cache is full.
    if (base_index < entries_.size() && entries_[base_index].text == base_text) {
        ts_tree_delete(entries_[base_index].tree);
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(base_index));
    }
    entries_.push_back({std::string(text), ts_tree_copy(out.tree.get()), ++clock_, nullptr,
                        out.bytes + (out.incremental ? base_bytes : 0)});
    auto total = [&] {
        std::size_t n = 0;
        for (const Entry& e : entries_)
            n += e.text.size();
        return n;
    };
    while (entries_.size() > max_entries_ || total() > max_bytes_) {
        auto oldest =
            std::min_element(entries_.begin(), entries_.end(),
                             [](const Entry& a, const Entry& b) { return a.used < b.used; });
        ts_tree_delete(oldest->tree);
        entries_.erase(oldest);
    }
    return out;
}

void TreeCache::attach(std::string_view text, std::shared_ptr<const void> data) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (it->text.size() == text.size() && it->text == text) {
            it->data = std::move(data);
            return;
        }
    }
}

} // namespace vor::tree_cache
