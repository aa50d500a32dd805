# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix threads flavour, whose
# winpthreads gives std::thread and std::mutex). The libraries the programs link are found only
# under KORDAN_WINDOWS_PREFIXES (scripts/build-windows builds them), never in the Linux system.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KORDAN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KORDAN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORDAN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KORDAN_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KORDAN_MINGW_TRIPLE} ${KORDAN_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained executable: the C and C++ runtimes and winpthreads linked in, so the
# programs import only system DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
