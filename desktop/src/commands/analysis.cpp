#include "vorpane_desktop/commands.hpp"
#include "vorpane_desktop/fileops.hpp"

namespace vorpane_desktop_lib::commands {

namespace {
constexpr const char* sample_name = "App.tsx";
constexpr const char* sample_text = "import { useMemo } from \"react\";\n"
                                    "\n"
                                    "export function total(files: File[]) {\n"
                                    "  return files.reduce((n, f) => n + f.size, 0);\n"
                                    "}\n";
} // namespace

Answer diagnostics(const std::string&, const std::string&) { return Json::array(); }

Answer analyze(std::uint64_t, const std::string& path, const std::string& text, bool) {
    Analysis a{fileops::rehighlight(path, text), {}};
    return to_json(a);
}

Answer analyze_drop(std::uint64_t) { return Json(nullptr); }

Answer core_info() {
    auto doc = vor_core::document::Document::from_text(sample_name, sample_text);
    CoreInfo info{"0.1.0", std::string(vor_core::language::display_name(doc.language)),
                  std::string(vor_core::display_name(doc.eol)),
                  std::string(vor_core::display_name(doc.encoding)), fileops::plan_for(doc)};
    return to_json(info);
}

} // namespace vorpane_desktop_lib::commands
