// The grammar table and the two caches of compiled artefacts.
#include <gtest/gtest.h>

#include <thread>

#include "vor_syntax/grammar.hpp"
#include "vor_treesitter/grammars.h"

using vor::core::Language;
using namespace vor::syntax;

namespace {

// Returns the raw embedded highlight query by name, or an empty string when no query has that
// name.
std::string query_file(const char* name) {
    const vor_ts_query* q = vor_ts_highlight_query(name);
    return q ? std::string(q->data, q->size) : std::string();
}

// Walks every language by casting each index from 0 to language_count - 1 to Language, so each
// enumerator in that range is checked.
TEST(Grammar, EveryLanguageWithAGrammarCompilesIntoBothCaches) {
    for (int i = 0; i < vor::core::language::language_count; ++i) {
        const auto language = static_cast<Language>(i);
        SCOPED_TRACE(std::string(vor::core::language::display_name(language)));
        // PlainText has no grammar, so all four lookups must come back empty or null.
        if (language == Language::PlainText) {
            EXPECT_FALSE(grammar_for(language));
            EXPECT_EQ(ts_language(language), nullptr);
            EXPECT_FALSE(cached_query(language));
            EXPECT_FALSE(cached_grammar(language));
            continue;
        }
        auto grammar = grammar_for(language);
        ASSERT_TRUE(grammar);
        // The table entry and ts_language must hand out the same parser language pointer.
        EXPECT_EQ(grammar->language, ts_language(language));
        EXPECT_FALSE(grammar->highlight_query.empty());

        auto q = cached_query(language);
        ASSERT_TRUE(q) << "highlight query does not compile";
        EXPECT_EQ(q->language, grammar->language);
        auto g = cached_grammar(language);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->language, grammar->language);
        // The compiled configuration holds exactly one highlight index per capture of its query.
        EXPECT_EQ(g->config->highlight_indices.size(), g->config->query->capture_count());
        // Each cache compiles on its own.
        EXPECT_NE(static_cast<const void*>(q->query.get()),
                  static_cast<const void*>(g->config->query.get()));
    }
}

// Queries are joined with a single "\n", in table order. TypeScriptReact pulls in the javascript,
// jsx and typescript files. Json has a single file and so no separator.
TEST(Grammar, JoinedQueriesFollowTheTableOrder) {
    EXPECT_EQ(grammar_for(Language::TypeScript)->highlight_query,
              query_file("javascript") + "\n" + query_file("typescript"));
    EXPECT_EQ(grammar_for(Language::TypeScriptReact)->highlight_query,
              query_file("javascript") + "\n" + query_file("jsx") + "\n" +
                  query_file("typescript"));
    EXPECT_EQ(grammar_for(Language::JavaScript)->highlight_query,
              query_file("javascript") + "\n" + query_file("jsx"));
    EXPECT_EQ(grammar_for(Language::Cpp)->highlight_query,
              query_file("c") + "\n" + query_file("cpp"));
    EXPECT_EQ(grammar_for(Language::Json)->highlight_query, query_file("json"));
    // Languages can share a parser: Scss uses the Css one and JavaScriptReact the JavaScript one.
    EXPECT_EQ(ts_language(Language::Scss), ts_language(Language::Css));
    EXPECT_EQ(ts_language(Language::JavaScriptReact), ts_language(Language::JavaScript));
}

// Equal pointers from repeated lookups show that each cache compiles a language once and then
// hands out the stored object.
TEST(Grammar, CachesHandOutOneSharedObjectPerLanguage) {
    auto a = cached_query(Language::Go);
    auto b = cached_query(Language::Go);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->query.get(), b->query.get());
    auto c = cached_grammar(Language::Go);
    auto d = cached_grammar(Language::Go);
    ASSERT_TRUE(c && d);
    EXPECT_EQ(c->config.get(), d->config.get());

    // Css and Scss share a grammar but get an entry (and a compiled copy) each.
    auto css = cached_grammar(Language::Css);
    // The two caches are keyed by Language, not by parser, so the Css and Scss entries hold
    // separate compiled configurations.
    auto scss = cached_grammar(Language::Scss);
    ASSERT_TRUE(css && scss);
    EXPECT_EQ(css->language, scss->language);
    EXPECT_NE(css->config.get(), scss->config.get());
}

// Four threads ask for Java at the same time, and all must see the same non-null configuration
// pointer.
TEST(Grammar, ConcurrentFirstUseCompilesOnce) {
    std::vector<const void*> seen(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            auto g = cached_grammar(Language::Java);
            seen[t] = g ? g->config.get() : nullptr;
        });
    for (auto& t : threads)
        t.join();
    ASSERT_NE(seen[0], nullptr);
    for (auto* p : seen)
        EXPECT_EQ(p, seen[0]);
}

} // namespace
