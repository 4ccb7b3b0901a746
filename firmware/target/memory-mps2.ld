/* QEMU's mps2 boards (AN500 Cortex-M7, AN386 Cortex-M4F): 4 MB of RAM at 0x0
 * for code and constants, 4 MB at 0x20000000 for data, heap and stack. */
MEMORY
{
  CODE (rx) : ORIGIN = 0x00000000, LENGTH = 4M
  RAM (rwx) : ORIGIN = 0x20000000, LENGTH = 4M
}
INCLUDE cortex_m.ld
