# How the build runs, set once for every target: as many jobs as the machine has cores, the
# compiler cache, unity builds and shared precompiled headers. Include it before the first target;
# call kordan_share_precompiled_headers() once every target exists.

# --- Jobs ----------------------------------------------------------------------------------------
# Ninja starts cores + 2 jobs by default; on a small machine the extra compilers only fight over
# memory and caches. One pool for compiling and linking keeps every `cmake --build` (a preset's,
# or a plain one) at KORDAN_BUILD_JOBS jobs, by default one per logical core; set it to run more.
cmake_host_system_information(RESULT kordan_logical_cores QUERY NUMBER_OF_LOGICAL_CORES)
set(KORDAN_BUILD_JOBS "" CACHE STRING
    "Most compile and link jobs at once with Ninja (empty: one per logical core)")
if(KORDAN_BUILD_JOBS)
  set(kordan_jobs ${KORDAN_BUILD_JOBS})
else()
  set(kordan_jobs ${kordan_logical_cores})
endif()
if(kordan_jobs LESS 1)
  set(kordan_jobs 1)
endif()
set_property(GLOBAL APPEND PROPERTY JOB_POOLS kordan_jobs=${kordan_jobs})
set(CMAKE_JOB_POOL_COMPILE kordan_jobs)
set(CMAKE_JOB_POOL_LINK kordan_jobs)
set(CMAKE_JOB_POOL_PRECOMPILE_HEADER kordan_jobs)

# --- Compiler cache ------------------------------------------------------------------------------
# ccache, when installed, unless a launcher is given. Precompiled headers are cached only with the
# sloppiness below, and GCC must name the header in its preprocessed output (-fpch-preprocess).
option(KORDAN_CCACHE "Compile through ccache when it is installed" ON)
if(KORDAN_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER AND NOT CMAKE_C_COMPILER_LAUNCHER)
  find_program(KORDAN_CCACHE_PROGRAM ccache)
  if(KORDAN_CCACHE_PROGRAM)
    set(kordan_launcher ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros
                        ${KORDAN_CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${kordan_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${kordan_launcher})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fpch-preprocess>)
    endif()
  endif()
endif()

# --- Unity builds and precompiled headers --------------------------------------------------------
# Both hide a missing #include: a file compiled together with others, or after a header forced in
# ahead of it, sees what they included. The AddressSanitizer preset turns both off, so that every
# file is compiled alone there and such a mistake still fails the build.
option(KORDAN_UNITY_BUILD "Compile the sources of each target in batches (unity builds)" ON)
set(CMAKE_UNITY_BUILD ${KORDAN_UNITY_BUILD})
set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)

# The headers nearly every file pays for, compiled once per build and shared by every target
# (GCC only: it takes a header whose flags differ from its user's as an error under -Werror, which
# shows at once; clang would refuse over the single target's macro definitions).
set(kordan_pch_default ON)
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(kordan_pch_default OFF)
endif()
option(KORDAN_PRECOMPILED_HEADERS "Share precompiled headers between the targets (GCC)"
       ${kordan_pch_default})

# GCC 12 reports out-of-bounds copies that cannot happen in inlined std::string code, and more of
# them once unity batches and precompiled headers let it see and inline more at once: in such a
# build they stay warnings. The asan preset (neither) still fails on them.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13
   AND (KORDAN_UNITY_BUILD OR KORDAN_PRECOMPILED_HEADERS))
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-error=array-bounds>
                      $<$<COMPILE_LANGUAGE:CXX>:-Wno-error=stringop-overflow>
                      $<$<COMPILE_LANGUAGE:CXX>:-Wno-error=restrict>)
endif()

# The tests' own code (not the code it tests, which keeps the build type's options) is optimised
# for debugging: GCC compiles a test file about 30% faster at -Og than at -O2, and the tests'
# code is most of the build.
set(kordan_test_code_optimization $<$<AND:$<CONFIG:RelWithDebInfo>,$<CXX_COMPILER_ID:GNU>>:-Og>)

# kordan_optimize_test_code(): every C++ target that links GoogleTest compiles its own files with
# kordan_test_code_optimization. Call once, after every target has been made.
function(kordan_optimize_test_code)
  kordan_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    kordan_links_googletest(${target} is_test)
    if(is_test)
      target_compile_options(${target} PRIVATE ${kordan_test_code_optimization})
    endif()
  endforeach()
endfunction()

# kordan_share_precompiled_headers(): gives every C++ library and program the shared precompiled
# headers: the test programs (they link GoogleTest) those of the tests, the others those of the
# libraries. Call once, after every target has been made. Sources compiled with options of their
# own (instruction sets) keep to their own includes.
function(kordan_share_precompiled_headers)
  if(NOT KORDAN_PRECOMPILED_HEADERS)
    return()
  endif()
  set(common <algorithm> <atomic> <chrono> <cstdint> <filesystem> <functional> <map> <memory>
             <mutex> <optional> <stdexcept> <string> <string_view> <thread> <vector>
             <nlohmann/json.hpp>)
  find_package(nlohmann_json 3.11 REQUIRED)
  set(pch_source ${CMAKE_BINARY_DIR}/kordan_pch.cpp)
  file(CONFIGURE OUTPUT ${pch_source} CONTENT "// The precompiled headers' own translation unit.\n")
  add_library(kordan_library_pch OBJECT ${pch_source})
  target_link_libraries(kordan_library_pch PRIVATE nlohmann_json::nlohmann_json)
  target_precompile_headers(kordan_library_pch PRIVATE ${common})
  add_library(kordan_test_pch OBJECT ${pch_source})
  target_compile_options(kordan_test_pch PRIVATE ${kordan_test_code_optimization})
  target_link_libraries(kordan_test_pch PRIVATE nlohmann_json::nlohmann_json GTest::gtest)
  target_precompile_headers(kordan_test_pch PRIVATE ${common} <gtest/gtest.h>)

  kordan_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$"
       OR target MATCHES "^kordan_(library|test)_pch$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    set(cxx_sources ${sources})
    list(FILTER cxx_sources INCLUDE REGEX "\\.cpp$")
    if(NOT cxx_sources)
      continue()
    endif()
    kordan_defines_of_linked(${target} linked)
    if(linked MATCHES "_REENTRANT|SDL2")
      # SDL's flags (-D_REENTRANT) change the C library's headers: such a target keeps its own.
      continue()
    endif()
    kordan_links_googletest(${target} is_test)
    if(is_test)
      target_precompile_headers(${target} REUSE_FROM kordan_test_pch)
    else()
      target_precompile_headers(${target} REUSE_FROM kordan_library_pch)
    endif()
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS cxx_sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir})
      get_source_file_property(options ${source} DIRECTORY ${source_dir} COMPILE_OPTIONS)
      if(options)
        set_source_files_properties(${source} DIRECTORY ${source_dir}
                                    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
  endforeach()
endfunction()

# kordan_links_googletest(target out): out is true when the target links GoogleTest or GoogleMock
# directly, as the test programs and their shared test code do.
function(kordan_links_googletest target out)
  get_target_property(links ${target} LINK_LIBRARIES)
  set(found FALSE)
  foreach(library IN ITEMS GTest::gtest GTest::gtest_main GTest::gmock GTest::gmock_main)
    if(library IN_LIST links)
      set(found TRUE)
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# kordan_targets_below(dir out): every target made in dir and the folders below it.
function(kordan_targets_below dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    kordan_targets_below(${sub} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# kordan_defines_of_linked(target out): what the imported libraries `target` links, directly or
# through the project's libraries, may hand to its compiles: their names (pkg-config's targets
# are seen only in their own folder) and, where visible, their compile options and definitions.
function(kordan_defines_of_linked target out)
  set(found "")
  set(seen "")
  get_target_property(pending ${target} LINK_LIBRARIES)
  while(pending)
    list(POP_FRONT pending next)
    # $<LINK_ONLY:...> entries (a static library's private links) bring no compile flags.
    if(next MATCHES "^\\$<" OR next IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${next})
    if(NOT TARGET "${next}")
      if(next MATCHES "::")
        list(APPEND found ${next})
      endif()
      continue()
    endif()
    get_target_property(imported ${next} IMPORTED)
    if(imported)
      get_target_property(options ${next} INTERFACE_COMPILE_OPTIONS)
      get_target_property(definitions ${next} INTERFACE_COMPILE_DEFINITIONS)
      list(APPEND found ${next} ${options} ${definitions})
    endif()
    get_target_property(more ${next} INTERFACE_LINK_LIBRARIES)
    if(more)
      list(APPEND pending ${more})
    endif()
  endwhile()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()
