# Cross build for Windows with Debian's mingw-w64 compilers. Included by the
# per-architecture toolchain files, which set QUORVANE_MINGW_TRIPLE and
# CMAKE_SYSTEM_PROCESSOR first.
set(CMAKE_SYSTEM_NAME Windows)

# The win32 thread model needs no winpthread runtime; the plain name is the
# fallback where only the Debian alternative exists.
find_program(CMAKE_CXX_COMPILER NAMES ${QUORVANE_MINGW_TRIPLE}-g++-win32 ${QUORVANE_MINGW_TRIPLE}-g++ REQUIRED)

# Libraries and headers come from the mingw tree only, never from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${QUORVANE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes are linked in: a host machine has no mingw DLLs, and a
# DLL that needs them fails to load (error 126).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Header-only packages of the build machine (CLI11, nlohmann-json, Eigen, Boost) are offered through a tree
# of their own: adding /usr/include itself would put glibc's headers in front
# of mingw's.
get_property(quorvane_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT quorvane_in_try_compile)
  set(quorvane_header_tree ${CMAKE_BINARY_DIR}/header-only-packages)
  if(EXISTS /usr/include/CLI/CLI.hpp AND EXISTS /usr/share/cmake/CLI11/CLI11Config.cmake)
    file(MAKE_DIRECTORY ${quorvane_header_tree}/include ${quorvane_header_tree}/share/cmake)
    file(CREATE_LINK /usr/include/CLI ${quorvane_header_tree}/include/CLI SYMBOLIC)
    file(COPY /usr/share/cmake/CLI11 DESTINATION ${quorvane_header_tree}/share/cmake)
  endif()
  if(EXISTS /usr/include/nlohmann/json.hpp AND EXISTS /usr/share/cmake/nlohmann_json/nlohmann_jsonConfig.cmake)
    file(MAKE_DIRECTORY ${quorvane_header_tree}/include ${quorvane_header_tree}/share/cmake)
    file(CREATE_LINK /usr/include/nlohmann ${quorvane_header_tree}/include/nlohmann SYMBOLIC)
    file(COPY /usr/share/cmake/nlohmann_json DESTINATION ${quorvane_header_tree}/share/cmake)
  endif()
  if(EXISTS /usr/include/eigen3/Eigen AND EXISTS /usr/share/eigen3/cmake/Eigen3Config.cmake)
    file(MAKE_DIRECTORY ${quorvane_header_tree}/include ${quorvane_header_tree}/share/eigen3)
    file(CREATE_LINK /usr/include/eigen3 ${quorvane_header_tree}/include/eigen3 SYMBOLIC)
    file(COPY /usr/share/eigen3/cmake DESTINATION ${quorvane_header_tree}/share/eigen3)
  endif()
  # Boost's headers (Boost.Math's root-finding): its package files find the headers three
  # folders above themselves, so they sit in <tree>/boost/lib/cmake, a place find_package searches.
  set(quorvane_boost_cmake /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake)
  if(NOT CMAKE_LIBRARY_ARCHITECTURE)
    file(GLOB quorvane_boost_cmake LIST_DIRECTORIES true /usr/lib/*-linux-gnu/cmake)
  endif()
  file(GLOB quorvane_boost_packages LIST_DIRECTORIES true ${quorvane_boost_cmake}/Boost-* ${quorvane_boost_cmake}/boost_headers-*)
  if(EXISTS /usr/include/boost/version.hpp AND quorvane_boost_packages)
    file(MAKE_DIRECTORY ${quorvane_header_tree}/include ${quorvane_header_tree}/boost/lib/cmake)
    file(CREATE_LINK /usr/include/boost ${quorvane_header_tree}/include/boost SYMBOLIC)
    file(COPY ${quorvane_boost_packages} DESTINATION ${quorvane_header_tree}/boost/lib/cmake)
  endif()
  list(APPEND CMAKE_FIND_ROOT_PATH ${quorvane_header_tree})
endif()

# Test programs run under Wine.
find_program(QUORVANE_WINE NAMES ${QUORVANE_WINE_LOADER} PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(QUORVANE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORVANE_WINE})
endif()
