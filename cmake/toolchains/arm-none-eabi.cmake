# Bare-metal Cortex-M build with Debian's arm-none-eabi GCC and newlib, for
# QEMU's mps2 boards. Included by the per-core toolchain files, which set
# QUORVANE_ARM_CORE_FLAGS (core, FPU, float ABI) and QUORVANE_QEMU_BOARD first.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)

find_program(CMAKE_CXX_COMPILER arm-none-eabi-g++ REQUIRED)
find_program(CMAKE_SIZE arm-none-eabi-size REQUIRED)
# No loader on the target: configure checks compile a static library, not a program.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Thumb code for the core; no exceptions or RTTI (no unwinder on the target).
set(CMAKE_CXX_FLAGS_INIT "${QUORVANE_ARM_CORE_FLAGS} -mthumb -fno-exceptions -fno-rtti -ffunction-sections -fdata-sections")
# Semihosting newlib (rdimon): files and the console through QEMU.
set(CMAKE_EXE_LINKER_FLAGS_INIT "${QUORVANE_ARM_CORE_FLAGS} -mthumb --specs=rdimon.specs -Wl,--gc-sections")

set(CMAKE_FIND_ROOT_PATH /usr/lib/arm-none-eabi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(QUORVANE_FIRMWARE ON)
