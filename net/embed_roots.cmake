# Turns a PEM bundle of root certificates into a C++ source file that holds the
# certificates as one text, so that the trust roots travel inside the programs.
# Run as: cmake -DINPUT=<bundle.pem> -DOUTPUT=<file.cpp> -P embed_roots.cmake
#
# Only the certificate blocks are kept, each followed by one newline: comments and
# blank lines of the source bundle are dropped. A bundle without any certificate fails
# the build rather than producing a program that trusts nothing.

if(NOT INPUT OR NOT OUTPUT)
  message(FATAL_ERROR "embed_roots.cmake needs -DINPUT=<bundle.pem> and -DOUTPUT=<file.cpp>")
endif()
if(NOT EXISTS "${INPUT}")
  message(FATAL_ERROR "Trust-root bundle ${INPUT} does not exist (install the ca-certificates package)")
endif()

file(READ "${INPUT}" bundle)
string(REPLACE "\r" "" bundle "${bundle}")
string(REGEX MATCHALL "-----BEGIN CERTIFICATE-----\n[A-Za-z0-9+/=\n]+-----END CERTIFICATE-----"
       blocks "${bundle}")
list(LENGTH blocks count)
if(count EQUAL 0)
  message(FATAL_ERROR "Trust-root bundle ${INPUT} holds no PEM certificate")
endif()

set(pem "")
foreach(block IN LISTS blocks)
  string(APPEND pem "${block}\n")
endforeach()
string(LENGTH "${pem}" size)

# The raw-string delimiter cannot occur in PEM text (base64, dashes and header words only).
file(WRITE "${OUTPUT}" "// Generated at build time from ${INPUT}: ${count} certificates. Do not edit.
#include \"net/embedded_roots.h\"

namespace embedded_roots {

const char kPem[] = R\"pemroots(${pem})pemroots\";
const std::size_t kPemSize = ${size};
const std::size_t kCertificateCount = ${count};

}  // namespace embedded_roots
")
