# Budgets of the main-thread commands: the worst texts we know of (huge files, long lines, deep
# nesting, floods of syntax errors), their time and peak memory against the budgets, one child
# process per case. A plain program: each case runs once. Run: build/bin/budgets_bench [filter]
add_executable(budgets_bench ${CMAKE_CURRENT_LIST_DIR}/budgets_bench.cpp)
target_link_libraries(budgets_bench PRIVATE vorpane_desktop_lib vor_syntax vor_syntax_hostile)
vor_target(budgets_bench)
