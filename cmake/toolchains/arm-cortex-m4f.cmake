# Cortex-M4F, whose FPU is single precision only (fpv4-sp-d16): every double
# operation runs in libgcc's software routines. QEMU's mps2-an386 board.
set(QUORVANE_ARM_CORE_FLAGS "-mcpu=cortex-m4 -mfpu=fpv4-sp-d16 -mfloat-abi=hard")
set(QUORVANE_QEMU_BOARD mps2-an386)
set(QUORVANE_FIRMWARE_MEMORY mps2)  # firmware/target/memory-mps2.ld
include(${CMAKE_CURRENT_LIST_DIR}/arm-none-eabi.cmake)
