// Loads a private copy of the built controller library, as a host does, so
// that every instance starts from the load state.
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "quorvane_pu.h"

namespace quorvane::testing {

class PrivateLibrary {
 public:
  explicit PrivateLibrary(const std::string& library_path = QUORVANE_PU_LIBRARY_PATH) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp ? tmp : "/tmp") + "/quorvane_pu_copy_XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) throw std::runtime_error("cannot create a copy of " + library_path);
    close(fd);
    copy_path_ = pattern;
    std::filesystem::copy_file(library_path, copy_path_,
                               std::filesystem::copy_options::overwrite_existing);
    handle_ = dlopen(copy_path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
      std::filesystem::remove(copy_path_);
      throw std::runtime_error(std::string("dlopen failed: ") + dlerror());
    }
    step_ = reinterpret_cast<simuser_fn*>(dlsym(handle_, "simuser"));
    if (step_ == nullptr) throw std::runtime_error("the library has no simuser");
  }
  ~PrivateLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
    std::filesystem::remove(copy_path_);
  }
  PrivateLibrary(const PrivateLibrary&) = delete;
  PrivateLibrary& operator=(const PrivateLibrary&) = delete;

  void step(double t, double dt, double* in, double* out) const { step_(t, dt, in, out); }

 private:
  std::string copy_path_;
  void* handle_ = nullptr;
  simuser_fn* step_ = nullptr;
};

}  // namespace quorvane::testing
