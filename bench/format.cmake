# Formatting: JSON (10 MB, and one object of 100,000 keys) in process and as a whole process
# (vor-json-format) beside `jq .`, and a 5,000-line TOML file.
add_executable(vor-json-format ${CMAKE_CURRENT_LIST_DIR}/json_format_cli.cpp)
target_link_libraries(vor-json-format PRIVATE vor_format)
vor_target(vor-json-format)

add_executable(format_bench ${CMAKE_CURRENT_LIST_DIR}/format_bench.cpp)
target_link_libraries(format_bench PRIVATE vor_format vor_process benchmark::benchmark)
target_compile_definitions(format_bench PRIVATE VOR_JSON_FORMAT="$<TARGET_FILE:vor-json-format>")
add_dependencies(format_bench vor-json-format)
vor_target(format_bench)
