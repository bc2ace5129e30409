/* The grammars built into the editor and their highlight queries as shipped by each grammar
 * package. Entry points are the grammars' own; the query table is generated at build time. */
#ifndef VOR_TREESITTER_GRAMMARS_H
#define VOR_TREESITTER_GRAMMARS_H

#include <stddef.h>

#include <tree_sitter/api.h>

#ifdef __cplusplus
extern "C" {
#endif

const TSLanguage* tree_sitter_javascript(void);
const TSLanguage* tree_sitter_typescript(void);
const TSLanguage* tree_sitter_tsx(void);
const TSLanguage* tree_sitter_json(void);
const TSLanguage* tree_sitter_yaml(void);
const TSLanguage* tree_sitter_toml(void);
const TSLanguage* tree_sitter_css(void);
const TSLanguage* tree_sitter_python(void);
const TSLanguage* tree_sitter_c_sharp(void);
const TSLanguage* tree_sitter_markdown(void);
const TSLanguage* tree_sitter_html(void);
const TSLanguage* tree_sitter_xml(void);
const TSLanguage* tree_sitter_bash(void);
const TSLanguage* tree_sitter_rust(void);
const TSLanguage* tree_sitter_go(void);
const TSLanguage* tree_sitter_sql(void);
const TSLanguage* tree_sitter_java(void);
const TSLanguage* tree_sitter_c(void);
const TSLanguage* tree_sitter_cpp(void);

/* One highlight query file: `data` holds `size` bytes followed by a NUL. */
struct vor_ts_query {
    const char* name;
    const char* data;
    size_t size;
};

/* The highlight query named `name` ("javascript", "jsx", "typescript", "json", "yaml", "toml",
 * "css", "python", "c_sharp", "markdown", "html", "xml", "bash", "rust", "go", "sql", "java",
 * "c", "cpp"), or NULL. */
const struct vor_ts_query* vor_ts_highlight_query(const char* name);

#ifdef __cplusplus
}
#endif

#endif
