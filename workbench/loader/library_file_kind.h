// What a library file was built for, read from its header, so that a failed
// load can say "a 64-bit Windows DLL" instead of only the loader's code.
#pragma once

#include <string>

namespace quorvane::loader {

struct LibraryFileKind {
  std::string format;   // "Windows DLL", "ELF shared object"; empty if not recognised
  int bits = 0;         // 32 or 64
  std::string machine;  // "x86", "x86-64", "ARM64", ...
};

LibraryFileKind read_library_file_kind(const std::string& path);
// The kind of library this program can load.
LibraryFileKind this_program_library_kind();
// "a 64-bit Windows DLL for x86-64", or "not a shared library this tool knows".
std::string describe(const LibraryFileKind& kind);

}  // namespace quorvane::loader
