#pragma once
// The per-tab analyzer table of the analyze command: tab id to the language and incremental
// analyzer of that tab. Lock order: this table, then the syntax query cache.
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "vor_core/language.hpp"
#include "vor_syntax/incremental.hpp"

namespace vorpane_desktop_lib {

struct AnalyzerEntry {
    vor_core::Language language;
    vor_syntax::incremental::IncrementalAnalyzer analyzer;
};

struct AnalyzerTable {
    std::mutex mutex;
    std::unordered_map<std::uint64_t, AnalyzerEntry> entries;
};

// Created empty on first use; lives until the process ends.
AnalyzerTable& analyzers();

} // namespace vorpane_desktop_lib
