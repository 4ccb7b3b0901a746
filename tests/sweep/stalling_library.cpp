// A controller library that stalls inside simuser while a flag file exists:
// on its 100th call, if the file named by QUORVANE_TEST_STALL exists, it
// writes its process id to that name + ".pid" and waits until the file is
// removed (or the process is killed); once, as a pid file there already
// means that another run has stalled. Otherwise it returns zeros: a run that
// completes (and fails its checks).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
int calls = 0;

void stall_if_flagged() {
  const char* flag = std::getenv("QUORVANE_TEST_STALL");
  if (flag == nullptr || access(flag, F_OK) != 0) return;
  const std::string pid_file = std::string(flag) + ".pid";
  if (access(pid_file.c_str(), F_OK) == 0) return;  // one run stalls, the first
  const std::string pid = std::to_string(getpid()) + "\n";
  // Written under another name and renamed: the test reads a whole pid or none.
  const std::string partial = pid_file + ".partial";
  const int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const bool written = write(fd, pid.data(), pid.size()) == static_cast<ssize_t>(pid.size());
  close(fd);
  if (!written || std::rename(partial.c_str(), pid_file.c_str()) != 0) return;
  while (access(flag, F_OK) == 0) usleep(20'000);
}
}  // namespace

extern "C" __attribute__((visibility("default"))) void simuser(double, double, double*, double* out) {
  for (int i = 0; i < 9; ++i) out[i] = 0.0;
  if (++calls == 100) stall_if_flagged();
}
