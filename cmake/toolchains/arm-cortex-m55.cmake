# Cortex-M55 (Armv8.1-M) with its double-precision FPU and MVE: QEMU's
# mps3-an547 board.
set(QUORVANE_ARM_CORE_FLAGS "-mcpu=cortex-m55 -mfloat-abi=hard")
set(QUORVANE_QEMU_BOARD mps3-an547)
# vfma.f64: contraction would change the bits (the contracted test runner).
set(QUORVANE_ARM_DOUBLE_FMA ON)
set(QUORVANE_FIRMWARE_MEMORY mps3-an547)  # firmware/target/memory-mps3-an547.ld
include(${CMAKE_CURRENT_LIST_DIR}/arm-none-eabi.cmake)
