# Highlighting speed on generated 10,000-line files: the floor (parse plus a raw walk of the
# highlight query's captures), whole-text highlighting, and one incremental update after a
# one-character edit. Run: build/bin/syntax_bench
add_executable(syntax_bench ${CMAKE_CURRENT_LIST_DIR}/syntax_bench.cpp)
target_link_libraries(syntax_bench PRIVATE vor_syntax benchmark::benchmark)
vor_target(syntax_bench)
