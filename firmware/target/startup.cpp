// Vector table and reset handler of the Cortex-M runner: the FPU is switched
// on before any code that may use it, then newlib's start-up (rdimon: stack,
// .bss, constructors, argv through semihosting) runs main. A fault ends the
// run through semihosting with a status of its own, so QEMU never hangs on one.
#include <cstdint>

extern "C" {
[[noreturn]] void _start();
extern std::uint32_t __stack_top;             // from the linker script
[[noreturn]] void quorvane_firmware_reset();  // the ELF entry (the linker script's ENTRY)
}

namespace quorvane::firmware {
namespace {

constexpr int kFaultExitStatus = 3;  // not one of the runner's own statuses

// One semihosting call: operation in r0, argument in r1, result in r0.
std::uintptr_t semihosting_call(std::uintptr_t operation, std::uintptr_t argument) {
  register std::uintptr_t r0 asm("r0") = operation;
  register std::uintptr_t r1 asm("r1") = argument;
  asm volatile("bkpt 0xAB" : "+r"(r0) : "r"(r1) : "memory");
  return r0;
}

[[noreturn]] void fault_handler() {
  constexpr std::uintptr_t kWrite0 = 0x04, kExitExtended = 0x20;
  constexpr std::uintptr_t kApplicationExit = 0x20026;
  static const char message[] = "firmware runner: processor fault\n";
  semihosting_call(kWrite0, reinterpret_cast<std::uintptr_t>(message));
  static const std::uintptr_t exit_block[2] = {kApplicationExit, kFaultExitStatus};
  semihosting_call(kExitExtended, reinterpret_cast<std::uintptr_t>(exit_block));
  for (;;) {
  }
}

using Handler = void (*)();

}  // namespace
}  // namespace quorvane::firmware

void quorvane_firmware_reset() {
  // CPACR: full access to CP10 and CP11, the FPU, before its first use.
  volatile std::uint32_t* const cpacr = reinterpret_cast<volatile std::uint32_t*>(0xE000ED88u);
  *cpacr = *cpacr | (0xFu << 20);
  asm volatile("dsb\n\tisb" ::: "memory");
  _start();
}

// Initial stack pointer, reset, then the fault and system exceptions.
[[gnu::section(".vectors"), gnu::used]] extern const quorvane::firmware::Handler g_vector_table[16] = {
    reinterpret_cast<quorvane::firmware::Handler>(&__stack_top),
    quorvane_firmware_reset,
    quorvane::firmware::fault_handler,  // NMI
    quorvane::firmware::fault_handler,  // HardFault
    quorvane::firmware::fault_handler,  // MemManage
    quorvane::firmware::fault_handler,  // BusFault
    quorvane::firmware::fault_handler,  // UsageFault
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    quorvane::firmware::fault_handler,  // SVCall
    quorvane::firmware::fault_handler,  // DebugMonitor
    nullptr,
    quorvane::firmware::fault_handler,  // PendSV
    quorvane::firmware::fault_handler,  // SysTick
};
