# Python lint: our engine on a 2,000-line file beside pycodestyle plus pyflakes on the same file.
add_executable(pylint_bench ${CMAKE_CURRENT_LIST_DIR}/pylint_bench.cpp)
target_link_libraries(pylint_bench PRIVATE vor_diag vor_python_lint vor_process benchmark::benchmark)
vor_target(pylint_bench)
