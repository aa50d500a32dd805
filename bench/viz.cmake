# The waterfall: the CPU part of a mesh rebuild alone, and whole frames under the real driver
# (those need a display; run them under `xvfb-run -a`, they skip with a message without one).
kordan_add_benchmark(waterfall_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/waterfall_bench.cpp
  LIBS kordan_viz kordan_gl_testing)
