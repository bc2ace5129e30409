// The WAI-ARIA 1.2 tables.
#include <algorithm>
#include <array>

#include "vor/jsts_lint.hpp"

namespace vor::jsts_lint {

namespace {

// Sorted, for binary search.
constexpr std::array<std::string_view, 82> roles = {
    "alert",
    "alertdialog",
    "application",
    "article",
    "banner",
    "blockquote",
    "button",
    "caption",
    "cell",
    "checkbox",
    "code",
    "columnheader",
    "combobox",
    "complementary",
    "contentinfo",
    "definition",
    "deletion",
    "dialog",
    "directory",
    "document",
    "emphasis",
    "feed",
    "figure",
    "form",
    "generic",
    "grid",
    "gridcell",
    "group",
    "heading",
    "img",
    "insertion",
    "link",
    "list",
    "listbox",
    "listitem",
    "log",
    "main",
    "marquee",
    "math",
    "menu",
    "menubar",
    "menuitem",
    "menuitemcheckbox",
    "menuitemradio",
    "meter",
    "navigation",
    "none",
    "note",
    "option",
    "paragraph",
    "presentation",
    "progressbar",
    "radio",
    "radiogroup",
    "region",
    "row",
    "rowgroup",
    "rowheader",
    "scrollbar",
    "search",
    "searchbox",
    "separator",
    "slider",
    "spinbutton",
    "status",
    "strong",
    "subscript",
    "superscript",
    "switch",
    "tab",
    "table",
    "tablist",
    "tabpanel",
    "term",
    "textbox",
    "time",
    "timer",
    "toolbar",
    "tooltip",
    "tree",
    "treegrid",
    "treeitem",
};

// Must stay in ascending byte order like roles, since contains binary-searches it; an entry out of
// order makes lookups of nearby names miss.
constexpr std::array<std::string_view, 53> properties = {
    "aria-activedescendant",
    "aria-atomic",
    "aria-autocomplete",
    "aria-braillelabel",
    "aria-brailleroledescription",
    "aria-busy",
    "aria-checked",
    "aria-colcount",
    "aria-colindex",
    "aria-colindextext",
    "aria-colspan",
    "aria-controls",
    "aria-current",
    "aria-describedby",
    "aria-description",
    "aria-details",
    "aria-disabled",
    "aria-dropeffect",
    "aria-errormessage",
    "aria-expanded",
    "aria-flowto",
    "aria-grabbed",
    "aria-haspopup",
    "aria-hidden",
    "aria-invalid",
    "aria-keyshortcuts",
    "aria-label",
    "aria-labelledby",
    "aria-level",
    "aria-live",
    "aria-modal",
    "aria-multiline",
    "aria-multiselectable",
    "aria-orientation",
    "aria-owns",
    "aria-placeholder",
    "aria-posinset",
    "aria-pressed",
    "aria-readonly",
    "aria-relevant",
    "aria-required",
    "aria-roledescription",
    "aria-rowcount",
    "aria-rowindex",
    "aria-rowindextext",
    "aria-rowspan",
    "aria-selected",
    "aria-setsize",
    "aria-sort",
    "aria-valuemax",
    "aria-valuemin",
    "aria-valuenow",
    "aria-valuetext",
};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& table, std::string_view v) {
    // Exact, case-sensitive match by binary search, so "Button" or "aria-Label" is not found.
    return std::binary_search(table.begin(), table.end(), v);
}

} // namespace

const AriaRoles& AriaRoles::standard() {
    // One shared instance, created on first call; is_role reads only the fixed table, so every
    // AriaRoles gives the same answers.
    static const AriaRoles tables;
    return tables;
}
// Takes the bare role value, e.g. "button", and reports whether it is in the table.
bool AriaRoles::is_role(std::string_view name) const {
    return contains(roles, name);
}

const AriaProperties& AriaProperties::standard() {
    // One shared instance, created on first call; is_property reads only the fixed table, so every
    // instance gives the same answers.
    static const AriaProperties tables;
    return tables;
}
// Expects the full attribute name with its "aria-" prefix: "aria-label" is found, a bare "label"
// is not.
bool AriaProperties::is_property(std::string_view name) const {
    return contains(properties, name);
}

} // namespace vor::jsts_lint
