# The analysis commands end to end (a window of rows, rows scrolled into view, every row) beside
# the incremental update alone, at 10,000 and 100,000 lines and 10 MB. Run: build/bin/analyze_bench
add_executable(analyze_bench ${CMAKE_CURRENT_LIST_DIR}/analyze_bench.cpp)
target_link_libraries(analyze_bench PRIVATE vorpane_desktop_lib vor_syntax benchmark::benchmark)
vor_target(analyze_bench)
