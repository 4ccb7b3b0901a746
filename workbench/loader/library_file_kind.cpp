/*
 * Reads the first bytes of a library file to tell its format, word size and processor, and gives
 * the same three facts for the running program. The loader compares the two field by field after a
 * failed load and puts both through describe() for its message. A file that cannot be opened, is
 * too short or has another signature yields an empty format, not an error.
 */
#include "library_file_kind.h"

#include <cstdint>
#include <fstream>

namespace quorvane::loader {
namespace {

// Little-endian fields of the file header; false if the file is too short.
struct HeaderBytes {
  std::ifstream stream;
  bool read(std::uint64_t offset, unsigned char* bytes, std::size_t count) {
    // A short read leaves the fail bit set, and seekg would then do nothing; clearing first keeps
    // each read independent of the last.
    stream.clear();
    stream.seekg(static_cast<std::streamoff>(offset));
    stream.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(count));
    return static_cast<std::size_t>(stream.gcount()) == count;
  }
  bool u16(std::uint64_t offset, std::uint32_t& value) {
    unsigned char b[2];
    if (!read(offset, b, 2)) return false;
    value = b[0] | (b[1] << 8);
    return true;
  }
  bool u32(std::uint64_t offset, std::uint32_t& value) {
    unsigned char b[4];
    if (!read(offset, b, 4)) return false;
    // The top byte is widened to unsigned before the shift, since 0x80 << 24 does not fit a signed
    // int.
    value = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    return true;
  }
};

std::string pe_machine(std::uint32_t code) {
  switch (code) {
    case 0x014c:
      return "x86";
    case 0x8664:
      return "x86-64";
    case 0xaa64:
      return "ARM64";
    case 0x01c4:
      return "ARM";
    default:
      return "machine 0x" + std::to_string(code);
  }
}

std::string elf_machine(std::uint32_t code) {
  switch (code) {
    case 3:
      return "x86";
    case 62:
      return "x86-64";
    case 183:
      return "ARM64";
    case 40:
      return "ARM";
    default:
      return "machine " + std::to_string(code);
  }
}

}  // namespace

LibraryFileKind read_library_file_kind(const std::string& path) {
  HeaderBytes file{std::ifstream(path, std::ios::binary)};
  LibraryFileKind kind;
  unsigned char magic[4];
  if (!file.stream || !file.read(0, magic, 4)) return kind;

  if (magic[0] == 'M' && magic[1] == 'Z') {
    // DOS stub, then at e_lfanew the "PE\0\0" signature, the machine and the
    // optional header, whose magic tells PE32 from PE32+.
    std::uint32_t pe_offset = 0, signature = 0, machine = 0, optional_magic = 0;
    // The order matters: each read needs pe_offset from the first. With pe_offset 0x80, the
    // signature is at 0x80, the machine at 0x84 and, past the 20-byte file header, the optional
    // magic at 0x98.
    if (!file.u32(0x3c, pe_offset) || !file.u32(pe_offset, signature) || signature != 0x00004550 ||
        !file.u16(pe_offset + 4, machine) || !file.u16(pe_offset + 24, optional_magic)) {
      return kind;
    }
    kind.format = "Windows DLL";
    kind.bits = optional_magic == 0x20b ? 64 : 32;
    kind.machine = pe_machine(machine);
  } else if (magic[0] == 0x7f && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F') {
    unsigned char elf_class = 0;
    std::uint32_t machine = 0;
    // The machine field lies at offset 18 in both 32-bit and 64-bit ELF files, so it can be read
    // before the class is judged.
    if (!file.read(4, &elf_class, 1) || !file.u16(18, machine)) return kind;
    kind.format = "ELF shared object";
    kind.bits = elf_class == 2 ? 64 : 32;
    kind.machine = elf_machine(machine);
  }
  return kind;
}

// The strings must be spelled exactly as the reader above spells them, because the loader compares
// them for equality.
LibraryFileKind this_program_library_kind() {
  LibraryFileKind kind;
#if defined(_WIN32)
  kind.format = "Windows DLL";
#else
  kind.format = "ELF shared object";
#endif
  kind.bits = static_cast<int>(sizeof(void*) * 8);
#if defined(__x86_64__) || defined(_M_X64)
  kind.machine = "x86-64";
#elif defined(__i386__) || defined(_M_IX86)
  kind.machine = "x86";
#elif defined(__aarch64__) || defined(_M_ARM64)
  kind.machine = "ARM64";
#else
  kind.machine = "this machine";
#endif
  return kind;
}

std::string describe(const LibraryFileKind& kind) {
  if (kind.format.empty()) return "not a shared library this tool knows";
  return "a " + std::to_string(kind.bits) + "-bit " + kind.format + " for " + kind.machine;
}

}  // namespace quorvane::loader
