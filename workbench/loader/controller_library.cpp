#include "controller_library.h"

#include <filesystem>
#include <system_error>

#include "library_file_kind.h"
#include "program_folder.h"
#include "run_guard.h"
#include "temporary_name.h"

#if defined(_WIN32)
#  define WIN32_LEAN_AND_MEAN
#  include <windows.h>
#else
#  include <dlfcn.h>
#  include <elf.h>
#  include <link.h>
#  include <unistd.h>
#endif

namespace quorvane::loader {
namespace fs = std::filesystem;

namespace {

#if defined(_WIN32)
constexpr const char* kLibraryFileName = "quorvane_pu.dll";

// The system's text for a loader error, with "%1" standing for the file.
std::string last_error_text(DWORD code, const std::string& path) {
  char* text = nullptr;
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length > 0 ? std::string(text, length) : "error " + std::to_string(code);
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
    message.pop_back();
  }
  for (std::size_t at = message.find("%1"); at != std::string::npos; at = message.find("%1", at + path.size())) {
    message.replace(at, 2, path);
  }
  return message + " (error " + std::to_string(code) + ")";
}

void* open_library(const std::string& path, std::string& error) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr) {
    error = last_error_text(GetLastError(), path);
  }
  return reinterpret_cast<void*>(module);
}
void* find_symbol(void* handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void close_library(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
// A function lies in executable memory; an exported data object does not.
bool is_function(void* address) {
  MEMORY_BASIC_INFORMATION region{};
  if (VirtualQuery(address, &region, sizeof region) == 0) return false;
  const DWORD executable = PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  return region.State == MEM_COMMIT && (region.Protect & executable) != 0;
}
#else
constexpr const char* kLibraryFileName = "libquorvane_pu.so";

void* open_library(const std::string& path, std::string& error) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* text = dlerror();
    error = text != nullptr ? text : "unknown loader error";
  }
  return handle;
}
void* find_symbol(void* handle, const char* name) { return dlsym(handle, name); }
void close_library(void* handle) { dlclose(handle); }
// The symbol's own type in the library's symbol table: a function, not a data object.
bool is_function(void* address) {
  Dl_info info{};
  ElfW(Sym)* symbol = nullptr;
  if (dladdr1(address, &info, reinterpret_cast<void**>(&symbol), RTLD_DL_SYMENT) == 0 || symbol == nullptr) {
    return false;
  }
  const int type = ELF64_ST_TYPE(symbol->st_info);
  return type == STT_FUNC || type == STT_GNU_IFUNC;
}
#endif

// A fresh file name in the temporary folder, keeping the library's extension.
fs::path private_copy_name(const fs::path& original) {
  return fs::temp_directory_path() / ("quorvane_pu_" + cleanup::random_tag() + original.extension().string());
}

// Says what the file is when it is not the kind of library this program loads
// (a 64-bit DLL in a 32-bit host, a DLL on Linux, a text file).
std::string kind_mismatch_hint(const std::string& path) {
  const LibraryFileKind file = read_library_file_kind(path);
  const LibraryFileKind wanted = this_program_library_kind();
  if (file.format == wanted.format && file.bits == wanted.bits && file.machine == wanted.machine) return "";
  return "; the file is " + describe(file) + ", but this program needs " + describe(wanted);
}

}  // namespace

ControllerLibrary::ControllerLibrary(const std::string& path, LoadAs load_as) : path_(path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    throw LibraryError("cannot load the controller library " + path + ": no such file");
  }
  // By absolute path: a bare file name would make the loader search its own
  // folders (and find another library of the same name) instead of this one.
  std::string load_path = fs::absolute(path, ec).string();
  if (ec) load_path = path;
  if (load_as == LoadAs::private_copy) {
    copy_path_ = private_copy_name(path).string();
    const cleanup::HeldSignals held;
    copy_removal_ = cleanup::ScopedRemoval(copy_path_);
    fs::copy_file(path, copy_path_, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      std::error_code ignored;
      fs::remove(copy_path_, ignored);  // a truncated copy (a full disk, a file-size limit)
      throw LibraryError("cannot copy the controller library " + path + " to " + copy_path_ + ": " + ec.message());
    }
    load_path = copy_path_;
  }
  std::string error;
  handle_ = open_library(load_path, error);
  if (handle_ == nullptr) {
    if (!copy_path_.empty()) fs::remove(copy_path_, ec);
    throw LibraryError("cannot load the controller library " + path + ": " + error + kind_mismatch_hint(path));
  }
  entry_ = reinterpret_cast<simuser_fn*>(find_symbol(handle_, "simuser"));
  if (entry_ == nullptr) {
    close_library(handle_);
    if (!copy_path_.empty()) fs::remove(copy_path_, ec);
    throw LibraryError("the library " + path + " has no exported function \"simuser\"");
  }
  if (!is_function(reinterpret_cast<void*>(entry_))) {
    close_library(handle_);
    if (!copy_path_.empty()) fs::remove(copy_path_, ec);
    throw LibraryError("the library " + path + " exports \"simuser\", but not as a function (a data object?)");
  }
  note_loaded_library(path);
}

ControllerLibrary::~ControllerLibrary() {
  close_library(handle_);
  if (!copy_path_.empty()) {
    std::error_code ec;
    fs::remove(copy_path_, ec);
  }
}

// Where an installed tree keeps the library, seen from the tool's folder.
#ifndef QUORVANE_LIBRARY_DIR_FROM_BIN
#  define QUORVANE_LIBRARY_DIR_FROM_BIN "../lib"
#endif

std::string default_library_path() {
  const fs::path folder = program_folder();
  const fs::path dir = folder.empty() ? fs::current_path() : folder;
  // Built beside the program; installed in the library folder of the tree.
  const fs::path installed = (dir / QUORVANE_LIBRARY_DIR_FROM_BIN / kLibraryFileName).lexically_normal();
  for (const fs::path& candidate : {dir / kLibraryFileName, installed}) {
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return candidate.string();
  }
  return (dir / kLibraryFileName).string();
}

}  // namespace quorvane::loader
