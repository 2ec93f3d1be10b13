# 32-bit Windows (PE32, Intel 80386) with mingw-w64: the platform of the host the modules are for.
# The compilers and their settings alone, which the module kit's package also holds
# (framework/package), so that a module built outside this project is built as the project's are.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

# The win32 thread model: the modules start no threads, so no threading library is linked in.
# Programs link their runtime statically, like the module libraries, so that wine needs no mingw
# library beside them.
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-win32)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-win32)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

# SSE2 arithmetic instead of the x87 unit, so that float results match the other builds bit for
# bit.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
