# Budgets of the jobs on the worker pool (lint, style marks, fixes): the worst texts we know of
# (deep and large trees, floods of findings, huge one-line files), their time and peak memory
# against the budgets, one child process per case. Run: build/bin/lint_budgets_bench [filter]
add_executable(lint_budgets_bench ${CMAKE_CURRENT_LIST_DIR}/lint_budgets_bench.cpp)
target_link_libraries(lint_budgets_bench PRIVATE vorpane_desktop_lib vor_base vor_syntax_hostile)
vor_target(lint_budgets_bench)
