# Cortex-M33 (Armv8-M Mainline), whose FPU is single precision only
# (fpv5-sp-d16): doubles run in libgcc's software routines. QEMU's mps2-an505 board.
set(QUORVANE_ARM_CORE_FLAGS "-mcpu=cortex-m33 -mfpu=fpv5-sp-d16 -mfloat-abi=hard")
set(QUORVANE_QEMU_BOARD mps2-an505)
set(QUORVANE_FIRMWARE_MEMORY mps2-an505)  # firmware/target/memory-mps2-an505.ld
include(${CMAKE_CURRENT_LIST_DIR}/arm-none-eabi.cmake)
