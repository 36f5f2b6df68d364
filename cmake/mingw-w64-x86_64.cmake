# Cross-builds for 64-bit Windows with Debian's mingw-w64 (the -posix
# compilers: std::thread and std::mutex work) and runs what the build and the
# tests execute under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_prefix}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained program each: libstdc++, libgcc and winpthread are
# linked in, so that every .exe imports only DLLs that Windows ships.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Wine through a wrapper that gives it a private prefix and no prompts.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)

# -O2 rather than -O3: at -O3 GCC 12 warns falsely about overlapping copies
# in std::string appends (-Wrestrict, GCC bug 105329), and the build treats
# warnings as errors.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of Release builds")
