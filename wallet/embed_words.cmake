# Turns the recovery-phrase word list (one lower-case word a line) into a C++ source file that
# holds it as one text, so that the list travels inside the programs.
# Run as: cmake -DINPUT=<words.txt> -DOUTPUT=<file.cpp> -P embed_words.cmake
#
# A list that is not exactly 2048 words of lower-case letters, one a line, fails the build: a
# program with a different list would write phrases that restore to other keys.

if(NOT INPUT OR NOT OUTPUT)
  message(FATAL_ERROR "embed_words.cmake needs -DINPUT=<words.txt> and -DOUTPUT=<file.cpp>")
endif()

file(READ "${INPUT}" words)
if(NOT words MATCHES "^([a-z]+\n)+$")
  message(FATAL_ERROR "${INPUT} must hold lower-case words, one a line, each ending in a line feed")
endif()
string(REGEX MATCHALL "\n" line_ends "${words}")
list(LENGTH line_ends count)
if(NOT count EQUAL 2048)
  message(FATAL_ERROR "${INPUT} holds ${count} words, not 2048")
endif()

file(WRITE "${OUTPUT}" "// Generated at build time from ${INPUT}. Do not edit.
#include \"wallet/recovery_words.h\"

const std::string_view kRecoveryWordsText = R\"words(${words})words\";
")
