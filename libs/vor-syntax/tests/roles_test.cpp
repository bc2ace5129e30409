// Capture names to recognised names (both rules) and recognised names to style roles.
#include <gtest/gtest.h>

#include "vor_syntax/grammar.hpp"
#include "vor_syntax/roles.hpp"

using namespace vor::syntax;
using vor::core::render::StyleRole;

namespace {

// Some names match as a text prefix ("keywords", "functional", "tagged"), while others match only
// exactly ("constructors", "escape.x" and "label.x" fall to Plain); the empty name is Plain.
TEST(Roles, RoleForByPrefixOrExactName) {
    const std::pair<const char*, StyleRole> cases[] = {
        {"keyword", StyleRole::Keyword},
        {"keyword.return", StyleRole::Keyword},
        {"keywords", StyleRole::Keyword},
        {"type", StyleRole::Type},
        {"types", StyleRole::Type},
        {"type.builtin", StyleRole::Type},
        {"constructor", StyleRole::Type},
        {"constructors", StyleRole::Plain},
        {"function", StyleRole::Function},
        {"functional", StyleRole::Function},
        {"string.special", StyleRole::String},
        {"escape", StyleRole::String},
        {"character", StyleRole::String},
        {"escape.x", StyleRole::Plain},
        {"number", StyleRole::Number},
        {"float", StyleRole::Number},
        {"boolean", StyleRole::Number},
        {"constant.builtin", StyleRole::Number},
        {"constant", StyleRole::Plain},
        {"constant.builtin.x", StyleRole::Plain},
        {"comment.documentation", StyleRole::Comment},
        {"property", StyleRole::Attribute},
        {"attribute", StyleRole::Attribute},
        {"tag", StyleRole::Attribute},
        {"tagged", StyleRole::Attribute},
        {"label", StyleRole::Attribute},
        {"label.x", StyleRole::Plain},
        {"operator", StyleRole::Punctuation},
        {"punctuation.bracket", StyleRole::Punctuation},
        {"variable", StyleRole::Plain},
        {"", StyleRole::Plain},
    };
    // The name is quoted in the message so that a failure on the empty name is visible.
    for (const auto& [name, role] : cases)
        EXPECT_EQ(roles::role_for(name), role) << '"' << name << '"';
}

// Each recognised name must give a real role, so nothing the highlighter recognises is drawn
// plain.
TEST(Roles, NoRecognisedNameIsPlain) {
    for (auto name : HIGHLIGHT_NAMES)
        EXPECT_NE(roles::role_for(name), StyleRole::Plain) << name;
}

// Capture name, whole-text result, incremental result ("" = none).
struct MatchCase {
    const char* capture;
    const char* whole;
    const char* incremental;
};

// No match becomes the empty string, which the cases use to mean none.
std::string name_of(std::optional<std::uint32_t> i) {
    return i ? std::string(HIGHLIGHT_NAMES[*i]) : std::string();
}

TEST(Roles, TheTwoMatchingRules) {
    // Under the whole-text rule a capture matches by its leading parts ("string.special.key" gives
    // "string.special") or by its parts in another order ("special.string" gives
    // "string.special"). The incremental rule also turns a proper leading part into a recognised
    // name ("constant" gives "constant.builtin").
    const MatchCase cases[] = {
        {"keyword", "keyword", "keyword"},
        {"keyword.operator", "keyword.operator", "keyword.operator"},
        {"string.special.key", "string.special", "string.special"},
        {"string.escape", "string", "string"},
        {"function.call", "function", "function"},
        {"type.qualifier", "type", "type"},
        {"property.definition", "property", "property"},
        {"tag.error", "tag", "tag"},
        {"punctuation.bracket", "punctuation.bracket", "punctuation.bracket"},
        // A proper leading part of a recognised name: only the incremental rule accepts it.
        {"constant", "", "constant.builtin"},
        // Recognised parts at a later position: only the whole-text rule accepts them.
        {"variable.builtin", "", ""},
        {"markup.heading", "", ""},
        {"special.string", "string.special", ""},
        {"builtin.function", "function.builtin", ""},
        {"variable", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        // Both rules are checked on each capture, so a case fails on whichever rule differs.
        EXPECT_EQ(name_of(roles::match_whole_text(c.capture)), c.whole) << c.capture;
        EXPECT_EQ(name_of(roles::match_incremental(c.capture)), c.incremental) << c.capture;
    }
}

// Each name matching its own index under both rules means that no other recognised name wins over
// it.
TEST(Roles, EveryRecognisedNameMatchesItselfByBothRules) {
    for (std::uint32_t i = 0; i < HIGHLIGHT_NAMES.size(); ++i) {
        EXPECT_EQ(roles::match_whole_text(HIGHLIGHT_NAMES[i]), i);
        EXPECT_EQ(roles::match_incremental(HIGHLIGHT_NAMES[i]), i);
    }
}

} // namespace
