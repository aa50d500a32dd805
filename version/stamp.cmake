# cmake -DSOURCE_DIR=<tree> -DOUTPUT=<file.cpp> -DVERSION=<x.y.z> [-DCOMMIT=<override>]
#       -P stamp.cmake
# Writes the values behind version/build_version.h. Runs on every build; the file is rewritten
# only when its text changes, so an unchanged commit rebuilds nothing and a new one recompiles
# this one file and relinks the programs.
cmake_minimum_required(VERSION 3.25)

set(commit "${COMMIT}")
if(commit STREQUAL "")
  find_program(GIT_EXECUTABLE git)
  if(GIT_EXECUTABLE)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --short=12 HEAD
                    OUTPUT_VARIABLE head RESULT_VARIABLE head_status
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(head_status EQUAL 0 AND head MATCHES "^[0-9a-f]+$")
      set(commit ${head})
      # Local changes to tracked files make the build something no commit holds.
      execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} status --porcelain
                              --untracked-files=no
                      OUTPUT_VARIABLE changes RESULT_VARIABLE status_status ERROR_QUIET)
      if(status_status EQUAL 0 AND NOT changes STREQUAL "")
        string(APPEND commit "-modified")
      endif()
    endif()
  endif()
endif()
if(commit STREQUAL "")
  # An unpacked `git archive` tarball: .gitattributes has git fill this file in.
  file(STRINGS ${SOURCE_DIR}/version/source_commit.txt archived LIMIT_COUNT 1)
  if(archived MATCHES "^[0-9a-f]+$")
    string(SUBSTRING ${archived} 0 12 commit)
  endif()
endif()
if(NOT commit MATCHES "^[0-9a-zA-Z.+-]+$")
  set(commit unknown)
endif()

set(text "// Written by version/stamp.cmake at build time.
#include \"version/build_version.h\"

namespace build_version {
const char* const kVersion = \"${VERSION}\";
const char* const kCommit = \"${commit}\";
}  // namespace build_version
")
set(old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
