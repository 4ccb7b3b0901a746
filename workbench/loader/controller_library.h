// The controller library as a host loads it: by path, at run time, with the
// entry resolved through the public header's function type.
#pragma once

#include <stdexcept>
#include <string>

#include "quorvane_pu.h"
#include "removal_list.h"

namespace quorvane::loader {

// A library that cannot be used; the message says why, in the loader's words.
class LibraryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How a library is loaded: the file itself (one state per process, shared by
// every load of that file), or a private copy with a state of its own.
enum class LoadAs { shared_image, private_copy };

class ControllerLibrary {
 public:
  // Loads the library at `path`. A private copy starts from the load state even
  // when the same file is already loaded in the process.
  explicit ControllerLibrary(const std::string& path, LoadAs load_as = LoadAs::shared_image);
  ~ControllerLibrary();
  ControllerLibrary(const ControllerLibrary&) = delete;
  ControllerLibrary& operator=(const ControllerLibrary&) = delete;

  simuser_fn* entry() const { return entry_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string copy_path_;                // empty unless a private copy was made
  cleanup::ScopedRemoval copy_removal_;  // the copy goes if the process ends early
  void* handle_ = nullptr;
  simuser_fn* entry_ = nullptr;
};

// The library built beside this program (or installed next to it).
std::string default_library_path();

}  // namespace quorvane::loader
