/* QEMU's mps2-an505 (Cortex-M33, started in the Secure state): the 4 MB SSRAM1
 * at its Secure alias 0x10000000, code first, then data, heap and stack.
 * QEMU's semihosting gives newlib its heap and stack within this region. */
MEMORY
{
  CODE (rx) : ORIGIN = 0x10000000, LENGTH = 2M
  RAM (rwx) : ORIGIN = 0x10200000, LENGTH = 2M
}
INCLUDE cortex_m.ld
