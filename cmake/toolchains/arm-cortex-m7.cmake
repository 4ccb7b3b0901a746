# Cortex-M7 with the double-precision FPU (fpv5-d16): QEMU's mps2-an500 board.
set(QUORVANE_ARM_CORE_FLAGS "-mcpu=cortex-m7 -mfpu=fpv5-d16 -mfloat-abi=hard")
set(QUORVANE_QEMU_BOARD mps2-an500)
# vfma.f64: contraction would change the bits (the contracted test runner).
set(QUORVANE_ARM_DOUBLE_FMA ON)
set(QUORVANE_FIRMWARE_MEMORY mps2)  # firmware/target/memory-mps2.ld
include(${CMAKE_CURRENT_LIST_DIR}/arm-none-eabi.cmake)
