// An FMU's binary loaded with dlopen, its functions resolved by name.
#pragma once

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace quorvane::fmu_import {

class FmuBinary {
 public:
  explicit FmuBinary(const std::string& path) : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) throw std::runtime_error("dlopen " + path + ": " + dlerror());
  }
  ~FmuBinary() { dlclose(handle_); }
  FmuBinary(const FmuBinary&) = delete;
  FmuBinary& operator=(const FmuBinary&) = delete;

  // `Function` is the standard's function type (fmi3DoStepTYPE, ...).
  template <class Function>
  Function* function(const char* name) const {
    void* symbol = dlsym(handle_, name);
    if (symbol == nullptr) throw std::runtime_error(std::string("the FMU does not export ") + name);
    return reinterpret_cast<Function*>(symbol);
  }
  bool exports(const char* name) const { return dlsym(handle_, name) != nullptr; }

 private:
  void* handle_;
};

}  // namespace quorvane::fmu_import
