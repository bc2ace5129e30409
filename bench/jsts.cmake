# JavaScript/TypeScript lint: our engine on a 2,000-line TypeScript file, in process and as a
# whole process (vor-jsts-lint), beside ESLint 9 with typescript-eslint's recommended rules
# (installed in bench/eslint with `npm ci`; skipped when missing).
add_executable(vor-jsts-lint ${CMAKE_CURRENT_LIST_DIR}/jsts_lint_cli.cpp)
target_link_libraries(vor-jsts-lint PRIVATE vor_diag vor_core)
vor_target(vor-jsts-lint)

add_executable(jsts_bench ${CMAKE_CURRENT_LIST_DIR}/jsts_bench.cpp)
target_link_libraries(jsts_bench PRIVATE vor_diag vor_jsts_lint vor_core vor_process vor_treesitter
                      benchmark::benchmark)
target_compile_definitions(jsts_bench PRIVATE VOR_JSTS_LINT="$<TARGET_FILE:vor-jsts-lint>"
    VOR_ESLINT_DIR="${CMAKE_CURRENT_LIST_DIR}/eslint"
    VOR_LARGE_JS="${CMAKE_SOURCE_DIR}/web/node_modules/typescript/lib/typescript.js")
add_dependencies(jsts_bench vor-jsts-lint)
vor_target(jsts_bench)
