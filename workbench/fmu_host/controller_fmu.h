// A controller FMU (FMI 2.0 or 3.0 Co-Simulation) behind the interface the
// DLL has: a simuser of the same signature, one doStep of one host step per
// call with the six inputs set before it and the nine outputs read after it.
// The FMU's variables must be the host contract's, by name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fmu_package.h"
#include "quorvane_pu.h"

namespace quorvane::fmu_host {

// The host contract's variables the FMU lacks (as "name (input)" / "name (output)"); empty when it has them all.
std::vector<std::string> missing_contract_variables(const FmuPackage& package);

// Owns the one FMU instance behind entry() while it lives: at most one at a time.
class ControllerFmu {
 public:
  // Unzips, checks the variables and instantiates; throws loader::LibraryError
  // with the reason (missing variables named), std::logic_error if another lives.
  explicit ControllerFmu(const std::string& fmu_path);
  ~ControllerFmu();
  ControllerFmu(const ControllerFmu&) = delete;
  ControllerFmu& operator=(const ControllerFmu&) = delete;

  // The first call sets the FMU's tick to its dt and initialises the instance;
  // a call the FMU refuses (another dt later, say) gives NaN outputs, and the
  // FMU's message is printed when the controller goes.
  simuser_fn* entry() const;
  const std::string& path() const { return path_; }

  struct Instance;

 private:
  std::string path_;
  std::unique_ptr<FmuPackage> package_;
  std::unique_ptr<Instance> instance_;
};

}  // namespace quorvane::fmu_host
