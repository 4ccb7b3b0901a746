// A controller FMU as the workbench reads it: unzipped into a private
// temporary folder (removed with the object, or by the handlers if the run
// ends early), its model description read with pugixml.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "removal_list.h"

namespace quorvane::fmu_host {

struct FmuVariable {
  std::uint32_t value_reference = 0;
  std::string causality;
};

class FmuPackage {
 public:
  // Throws loader::LibraryError naming the file and what is wrong with it.
  explicit FmuPackage(const std::string& fmu_path);
  ~FmuPackage();
  FmuPackage(const FmuPackage&) = delete;
  FmuPackage& operator=(const FmuPackage&) = delete;

  int fmi_major_version() const { return version_; }   // 2 or 3
  const std::string& token() const { return token_; }  // guid (FMI 2) or instantiation token (FMI 3)
  // The Linux x86-64 binary inside the unzipped folder.
  const std::string& binary_path() const { return binary_; }
  const std::map<std::string, FmuVariable>& variables() const { return variables_; }

 private:
  void read(const std::string& fmu_path);  // unzips into dir_ and reads the model description

  std::string dir_;
  cleanup::ScopedRemoval dir_removal_;
  int version_ = 0;
  std::string token_;
  std::string binary_;
  std::map<std::string, FmuVariable> variables_;
};

}  // namespace quorvane::fmu_host
