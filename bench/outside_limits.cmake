# Hostile input beyond the editor's own code: an outside program that takes ever more memory,
# shellcheck on nested "$(", a model server's endless line, costly YAML directives and tags; time
# and peak memory of each, one child process per case. A plain program: each case runs once.
# Run: build/bin/outside_limits_bench [filter]
add_executable(outside_limits_bench ${CMAKE_CURRENT_LIST_DIR}/outside_limits_bench.cpp)
target_link_libraries(outside_limits_bench PRIVATE vor_format vor_diag vor_convert vor_assist
                      vor_assist_testserver)
vor_target(outside_limits_bench)
