kordan_add_benchmark(mining_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/mining_bench.cpp LIBS kordan_mining_testing)
target_compile_definitions(mining_bench PRIVATE KORDAN_CLI_PROGRAM="$<TARGET_FILE:kordan-cli>")
add_dependencies(mining_bench kordan-cli)
