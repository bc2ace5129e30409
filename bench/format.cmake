# Formatting: JSON (10 MB, and one object of 100,000 keys) beside `jq .`, and a 5,000-line TOML file.
add_executable(format_bench ${CMAKE_CURRENT_LIST_DIR}/format_bench.cpp)
target_link_libraries(format_bench PRIVATE vor_format vor_process benchmark::benchmark)
vor_target(format_bench)
