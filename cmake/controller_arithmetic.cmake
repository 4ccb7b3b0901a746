# Flags that make the controller's double arithmetic exactly IEEE 754: every
# operation rounded to double on its own, no fused multiply-add, SSE2 (not
# x87 extended precision) on 32-bit x86. -ffast-math must never be added.
add_library(quorvane_arithmetic INTERFACE)
target_compile_options(quorvane_arithmetic INTERFACE -ffp-contract=off -fno-fast-math)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$" OR
   (CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "86"))
  target_compile_options(quorvane_arithmetic INTERFACE -msse2 -mfpmath=sse)
endif()

add_library(quorvane_warnings INTERFACE)
target_compile_options(quorvane_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow)
# The ci preset: a new warning in the project's own code fails the build.
option(QUORVANE_WERROR "Treat warnings in the project's own targets as errors" OFF)
if(QUORVANE_WERROR)
  target_compile_options(quorvane_warnings INTERFACE -Werror)
endif()
