/*
 * Maps each language to its built-in tree-sitter grammar and the joined text of its highlight
 * queries. It keeps two process-wide caches compiled from these. Both use the Cache template: a
 * lookup under one mutex, keyed by language, that builds the entry on its first request through
 * grammar_for and keeps it for the rest of the process. cached_query stores the bare compiled
 * query. cached_grammar also records, for each capture, the highlight name it matches under the
 * whole-text rule. A failed compile is not stored, so the next call compiles again; a thrown
 * exception disables that cache for good.
 */
#include "vor_syntax/grammar.hpp"

#include <initializer_list>
#include <mutex>

#include "vor_syntax/roles.hpp"
#include "vor_treesitter/grammars.h"

namespace vor::syntax {

namespace {

// Joins the named query texts with "\n"; for example {"c", "cpp"} gives the C text, a "\n", then
// the C++ text. A skipped name adds no separator, because `first` turns false only after an
// append.
std::string joined_queries(std::initializer_list<const char*> names) {
    std::string out;
    bool first = true;
    for (const char* name : names) {
        const vor_ts_query* q = vor_ts_highlight_query(name);
        if (q == nullptr)
            continue; // every listed query is embedded at build time
        if (!first)
            out += '\n';
        out.append(q->data, q->size);
        first = false;
    }
    return out;
}

// A list of compiled entries behind one mutex. A compile that throws marks the cache failed
// for the rest of the process, as a poisoned lock would.
template <class Value> struct Cache {
    std::mutex mutex;
    bool failed = false;
    // Each entry pairs a language with the grammar pointer and the shared compiled value; there is
    // at most one entry per language, as entries are only added after a miss under the lock.
    std::vector<std::pair<Language, std::pair<const TSLanguage*, std::shared_ptr<const Value>>>>
        entries;

    template <class Compile>
    std::optional<std::pair<const TSLanguage*, std::shared_ptr<const Value>>>
    get(Language language, Compile&& compile) {
        // The lock is held across the compile, so two threads asking for one language compile it
        // once; requests for other languages wait meanwhile.
        std::lock_guard lock(mutex);
        if (failed)
            return std::nullopt;
        for (const auto& e : entries)
            if (e.first == language)
                return e.second;
        auto grammar = grammar_for(language);
        // Plain Text has no grammar, so it is never cached and is refused on every call.
        if (!grammar)
            return std::nullopt;
        std::shared_ptr<const Value> value;
        try {
            value = compile(*grammar);
        } catch (...) {
            failed = true;
            return std::nullopt;
        }
        // A compile that returned null, such as a query that failed to compile, is left out of the
        // list, so it is tried again next time.
        if (!value)
            return std::nullopt;
        entries.push_back({language, {grammar->language, value}});
        // Returns a copy of the pair, so the caller shares ownership of the value and uses it
        // after the lock is released.
        return entries.back().second;
    }
};

Cache<Query>& query_cache() {
    // A function-local static, created once even when threads race on the first call.
    static Cache<Query> cache;
    return cache;
}

Cache<HighlightConfiguration>& grammar_cache() {
    static Cache<HighlightConfiguration> cache;
    return cache;
}

} // namespace

const TSLanguage* ts_language(Language language) {
    // JavaScript and JavaScriptReact share one grammar, as do Css and Scss; TypeScriptReact has
    // its own tsx grammar.
    switch (language) {
    case Language::TypeScript:
        return tree_sitter_typescript();
    case Language::TypeScriptReact:
        return tree_sitter_tsx();
    case Language::JavaScript:
    case Language::JavaScriptReact:
        return tree_sitter_javascript();
    case Language::Json:
        return tree_sitter_json();
    case Language::Yaml:
        return tree_sitter_yaml();
    case Language::Toml:
        return tree_sitter_toml();
    case Language::Css:
    case Language::Scss:
        return tree_sitter_css();
    case Language::Python:
        return tree_sitter_python();
    case Language::CSharp:
        return tree_sitter_c_sharp();
    case Language::Markdown:
        return tree_sitter_markdown();
    case Language::Html:
        return tree_sitter_html();
    case Language::Xml:
        return tree_sitter_xml();
    case Language::Shell:
        return tree_sitter_bash();
    case Language::Rust:
        return tree_sitter_rust();
    case Language::Go:
        return tree_sitter_go();
    case Language::Sql:
        return tree_sitter_sql();
    case Language::Java:
        return tree_sitter_java();
    case Language::C:
        return tree_sitter_c();
    case Language::Cpp:
        return tree_sitter_cpp();
    case Language::PlainText:
        return nullptr;
    }
    // Reached only by a value outside the enumerators; it is treated as having no grammar.
    return nullptr;
}

std::optional<Grammar> grammar_for(Language language) {
    // Plain Text is turned away here before any query text is built.
    const TSLanguage* ts = ts_language(language);
    if (ts == nullptr)
        return std::nullopt;
    std::string query;
    switch (language) {
    case Language::TypeScript:
        query = joined_queries({"javascript", "typescript"});
        break;
    case Language::TypeScriptReact:
        // The tsx grammar takes the JavaScript, JSX and TypeScript queries, in that order.
        query = joined_queries({"javascript", "jsx", "typescript"});
        break;
    case Language::JavaScript:
    case Language::JavaScriptReact:
        query = joined_queries({"javascript", "jsx"});
        break;
    case Language::Json:
        query = joined_queries({"json"});
        break;
    case Language::Yaml:
        query = joined_queries({"yaml"});
        break;
    case Language::Toml:
        query = joined_queries({"toml"});
        break;
    case Language::Css:
    case Language::Scss:
        query = joined_queries({"css"});
        break;
    case Language::Python:
        query = joined_queries({"python"});
        break;
    case Language::CSharp:
        query = joined_queries({"c_sharp"});
        break;
    case Language::Markdown:
        query = joined_queries({"markdown"});
        break;
    case Language::Html:
        query = joined_queries({"html"});
        break;
    case Language::Xml:
        query = joined_queries({"xml"});
        break;
    case Language::Shell:
        query = joined_queries({"bash"});
        break;
    case Language::Rust:
        query = joined_queries({"rust"});
        break;
    case Language::Go:
        query = joined_queries({"go"});
        break;
    case Language::Sql:
        query = joined_queries({"sql"});
        break;
    case Language::Java:
        query = joined_queries({"java"});
        break;
    case Language::C:
        query = joined_queries({"c"});
        break;
    case Language::Cpp:
        // The C++ query text is the C query followed by the C++ one.
        query = joined_queries({"c", "cpp"});
        break;
    case Language::PlainText:
        return std::nullopt;
    }
    return Grammar{ts, std::move(query)};
}

std::optional<CachedQuery> cached_query(Language language) {
    // A compile error becomes null, so the cache stores nothing and the next request retries.
    auto hit = query_cache().get(language, [](const Grammar& g) -> std::shared_ptr<const Query> {
        auto q = Query::compile(g.language, g.highlight_query);
        return q.ok() ? q.value() : nullptr;
    });
    if (!hit)
        return std::nullopt;
    return CachedQuery{hit->first, hit->second};
}

std::optional<CachedGrammar> cached_grammar(Language language) {
    auto hit = grammar_cache().get(
        language, [](const Grammar& g) -> std::shared_ptr<const HighlightConfiguration> {
            auto q = Query::compile(g.language, g.highlight_query);
            if (!q.ok())
                return nullptr;
            auto config = std::make_shared<HighlightConfiguration>();
            config->query = q.value();
            // The indices follow capture numbering, so highlight_indices[i] belongs to capture i;
            // none means that capture highlights nothing.
            const std::uint32_t n = config->query->capture_count();
            config->highlight_indices.reserve(n);
            for (std::uint32_t i = 0; i < n; ++i)
                config->highlight_indices.push_back(
                    roles::match_whole_text(config->query->capture_name(i)));
            return config;
        });
    if (!hit)
        return std::nullopt;
    return CachedGrammar{hit->first, hit->second};
}

} // namespace vor::syntax
