// The controller library loaded afresh, so that each input starts from the
// load state; it is unloaded again when this goes out of scope.
#pragma once

#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "quorvane_pu.h"

namespace quorvane::fuzz {

class FreshLibrary {
 public:
  explicit FreshLibrary(const char* path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) throw std::runtime_error(std::string("cannot load ") + path + ": " + dlerror());
    entry_ = reinterpret_cast<simuser_fn*>(dlsym(handle_, "simuser"));
    if (entry_ == nullptr) {
      dlclose(handle_);
      throw std::runtime_error(std::string(path) + " has no simuser");
    }
  }
  ~FreshLibrary() { dlclose(handle_); }
  FreshLibrary(const FreshLibrary&) = delete;
  FreshLibrary& operator=(const FreshLibrary&) = delete;

  simuser_fn* entry() const { return entry_; }

 private:
  void* handle_;
  simuser_fn* entry_ = nullptr;
};

}  // namespace quorvane::fuzz
