# cmake -DSOURCE_ROOT=<tree> -P check_includes.cmake
# Fails when a file of a subsystem includes a header of a subsystem it may not use
# (cmake/dependencies.cmake). A subsystem's tests/ and testing/ may use what it may, and the
# devnet's test support, which starts real nodes for them.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/dependencies.cmake)

set(violations "")
foreach(folder IN LISTS KORDAN_SUBSYSTEMS)
  kordan_allowed_uses(${folder} allowed)
  list(APPEND allowed ${folder})
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_ROOT}
       ${SOURCE_ROOT}/${folder}/*.h ${SOURCE_ROOT}/${folder}/*.c ${SOURCE_ROOT}/${folder}/*.cpp)
  foreach(source IN LISTS sources)
    set(allowed_here ${allowed})
    if(source MATCHES "/(tests|testing)/")
      list(APPEND allowed_here devnet)
    endif()
    file(STRINGS ${SOURCE_ROOT}/${source} includes REGEX "^#include \"[a-z_]+/")
    foreach(line IN LISTS includes)
      string(REGEX MATCH "^#include \"([a-z_]+)/" _ "${line}")
      if(NOT CMAKE_MATCH_1 IN_LIST allowed_here)
        list(APPEND violations "${source}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "includes against the direction of dependencies "
                      "(cmake/dependencies.cmake):\n  ${text}")
endif()
