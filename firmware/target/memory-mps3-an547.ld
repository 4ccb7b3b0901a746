/* QEMU's mps3-an547 (Cortex-M55): the 512 KB ITCM at 0x0, code first, then
 * data, heap and stack. QEMU's semihosting gives newlib its heap and stack
 * within this region. */
MEMORY
{
  CODE (rx) : ORIGIN = 0x00000000, LENGTH = 256K
  RAM (rwx) : ORIGIN = 0x00040000, LENGTH = 256K
}
INCLUDE cortex_m.ld
