# The Windows build: Debian's mingw-w64 with the POSIX thread model (so that
# std::thread and std::mutex work), 64-bit. Tests and programs of this build
# run under Wine (cmake/wine-run, see WindowsBuild.cmake).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(HESTORA_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${HESTORA_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HESTORA_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${HESTORA_MINGW}-windres)
set(CMAKE_DLLTOOL ${HESTORA_MINGW}-dlltool)

set(CMAKE_FIND_ROOT_PATH /usr/${HESTORA_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's runtime goes into every program and the DLL, so that nothing
# but the system's DLLs and mvklog.dll has to lie beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

