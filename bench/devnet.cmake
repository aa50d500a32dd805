kordan_add_benchmark(devnet_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/devnet_bench.cpp
                     LIBS kordan_devnet kordan_devnet_testing kordan_net)
