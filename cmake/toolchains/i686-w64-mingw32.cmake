# 32-bit Windows (the DLL that 32-bit hosts load).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QUORVANE_MINGW_TRIPLE i686-w64-mingw32)
set(QUORVANE_WINE_LOADER wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
