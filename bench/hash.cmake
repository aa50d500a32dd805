find_package(OpenSSL REQUIRED)
kordan_add_benchmark(hash_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/hash_bench.cpp LIBS kordan_hash OpenSSL::Crypto)
