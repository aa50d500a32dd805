# cmake -DSOURCE_DIR=<tree> -DVERSION=<x.y.z> -DPROGRAMS=<a;b;c> -P check_version_lines.cmake
# Runs every program with --version: exit 0, exactly one line "<name> <version> (commit <c>)" on
# standard output, and <c> the commit git names for the tree (with "-modified" when tracked files
# differ from it), so that a build older than the tree's last commit is caught.
cmake_minimum_required(VERSION 3.25)

find_program(GIT_EXECUTABLE git)
set(expected_commit "")
if(GIT_EXECUTABLE)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --short=12 HEAD
                  OUTPUT_VARIABLE expected_commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} status --porcelain --untracked-files=no
                  OUTPUT_VARIABLE changes ERROR_QUIET)
  if(NOT expected_commit STREQUAL "" AND NOT changes STREQUAL "")
    string(APPEND expected_commit "-modified")
  endif()
endif()

string(REPLACE "." "\\." version_pattern "${VERSION}")
foreach(program IN LISTS PROGRAMS)
  get_filename_component(name ${program} NAME_WE)
  execute_process(COMMAND ${program} --version RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE err TIMEOUT 30)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name} --version: exit status ${status}\n${out}${err}")
  endif()
  if(NOT out MATCHES "^${name} ${version_pattern} \\(commit ([0-9a-z-]+)\\)\n$")
    message(FATAL_ERROR "${name} --version printed \"${out}\", not one line "
                        "\"${name} ${VERSION} (commit ...)\"")
  endif()
  if(NOT expected_commit STREQUAL "" AND NOT CMAKE_MATCH_1 STREQUAL expected_commit)
    message(FATAL_ERROR "${name} --version names commit ${CMAKE_MATCH_1}, but the tree is at "
                        "${expected_commit}: the build did not stamp its commit again")
  endif()
  message(STATUS "${out}")
endforeach()
