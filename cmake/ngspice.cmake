# ngspice's shared library (Debian: libngspice0-dev) for the second simulation
# engine. On by default where it is found on a native Linux build; off for
# cross builds (the Windows library builds do not need it).
find_path(NGSPICE_INCLUDE_DIR ngspice/sharedspice.h)
find_library(NGSPICE_LIBRARY ngspice)
if(NGSPICE_INCLUDE_DIR AND NGSPICE_LIBRARY AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CROSSCOMPILING)
  set(quorvane_ngspice_default ON)
else()
  set(quorvane_ngspice_default OFF)
endif()
option(QUORVANE_WITH_NGSPICE "Build the ngspice simulation engine (needs libngspice0-dev)" ${quorvane_ngspice_default})
if(QUORVANE_WITH_NGSPICE)
  if(NOT NGSPICE_INCLUDE_DIR OR NOT NGSPICE_LIBRARY)
    message(FATAL_ERROR "QUORVANE_WITH_NGSPICE is ON but ngspice/sharedspice.h or libngspice was not found "
                        "(install libngspice0-dev)")
  endif()
  find_package(Threads REQUIRED)
endif()
