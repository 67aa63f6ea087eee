# Cross-building for 64-bit Windows from Debian with MinGW-w64 (g++-mingw-w64-x86-64-posix):
# POSIX threads, the C and C++ runtime and winpthread linked in statically, so that the
# programs and quorvane.dll need no MinGW DLL beside them; tests run under wine.
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DQUORVANE_WINDOWS_DEPS=$PWD/build-windows/deps -DQUORVANE_WITH_QT=OFF
# tools/scripts/windows.sh does all of it, libpng included.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QUORVANE_MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${QUORVANE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUORVANE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QUORVANE_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${QUORVANE_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${QUORVANE_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

# The runtime linked in: libgcc, libstdc++ and winpthread (and zlib and libpng, which are
# static anyway); only Windows' own DLLs are imported.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${CMAKE_EXE_LINKER_FLAGS_INIT}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${CMAKE_EXE_LINKER_FLAGS_INIT}")

# zlib's static library, not its DLL.
set(ZLIB_USE_STATIC_LIBS ON)

# Libraries and headers come from the MinGW sysroot and from our own prefix (libpng, built
# by tools/scripts/windows.sh), never from the build machine's; programs from the machine.
set(QUORVANE_WINDOWS_DEPS "" CACHE PATH "Prefix of the libraries built for Windows (libpng)")
set(CMAKE_FIND_ROOT_PATH /usr/${QUORVANE_MINGW_TRIPLET})
if(QUORVANE_WINDOWS_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${QUORVANE_WINDOWS_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows programs run under wine, with a prefix of the build tree's own, made on first use.
find_program(QUORVANE_WINE NAMES wine64 wine)
if(QUORVANE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORVANE_WINE})
endif()
