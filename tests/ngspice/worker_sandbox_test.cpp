// The worker's sandbox on its own, in a child process: what it refuses and
// what it still lets ngspice do.
#include "worker_sandbox.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

namespace quorvane::ngspice {
namespace {

// One operation to try in a child of its own. succeeds reports whether the operation went through,
// and the test compares that with allowed.
struct Attempt {
  const char* what;
  bool allowed;
  // A plain function pointer, so the lambdas cannot capture anything; the folder reaches them as
  // the argument.
  bool (*succeeds)(const std::string& folder);  // in the sandboxed child
};

bool file_exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

TEST(WorkerSandbox, RefusesProgramsWritesAndSocketsButReadsAndThreads) {
  // A writable array, because mkdtemp replaces the six X characters in place.
  char pattern[] = "/tmp/quorvane-sandbox-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  const std::string existing = folder + "/existing";
  {
    // Made before any sandbox exists, so that reading, truncating, renaming and removing have a
    // real target. The single "x" is what the read attempt looks for.
    std::FILE* f = std::fopen(existing.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("x", f);
    std::fclose(f);
  }

  const Attempt attempts[] = {
      {"read a file", true,
       [](const std::string& d) {
         const int fd = open((d + "/existing").c_str(), O_RDONLY);
         char c = 0;
         return fd >= 0 && read(fd, &c, 1) == 1 && c == 'x';
       }},
      {"start a thread", true,
       [](const std::string&) {
         bool ran = false;
         // Joined before ran is read, so the result shows that the thread really ran, not only
         // that it was created.
         std::thread([&] { ran = true; }).join();
         return ran;
       }},
      {"write to stdout", true, [](const std::string&) { return write(1, "", 0) == 0; }},
      {"create a file", false,
       [](const std::string& d) { return open((d + "/new").c_str(), O_WRONLY | O_CREAT, 0644) >= 0; }},
      {"open for writing", false, [](const std::string& d) { return open((d + "/existing").c_str(), O_RDWR) >= 0; }},
      {"open for appending", false,
       [](const std::string& d) { return open((d + "/existing").c_str(), O_RDONLY | O_APPEND) >= 0; }},
      {"fopen for writing", false,
       [](const std::string& d) { return std::fopen((d + "/new").c_str(), "w") != nullptr; }},
      {"remove a file", false, [](const std::string& d) { return unlink((d + "/existing").c_str()) == 0; }},
      {"rename a file", false,
       [](const std::string& d) { return rename((d + "/existing").c_str(), (d + "/moved").c_str()) == 0; }},
      {"make a folder", false, [](const std::string& d) { return mkdir((d + "/sub").c_str(), 0755) == 0; }},
      {"truncate a file", false, [](const std::string& d) { return truncate((d + "/existing").c_str(), 0) == 0; }},
      {"run a program", false,
       [](const std::string&) {
         // /bin/false exits with 1, read here as "it ran"; a refused execv returns.
         char* argv[] = {const_cast<char*>("/bin/false"), nullptr};
         execv("/bin/false", argv);
         return false;
       }},
      {"fork", false,
       [](const std::string&) {
         const pid_t pid = fork();
         // If fork does go through, the new process must leave at once, or it would carry on with
         // the test's code as a second copy.
         if (pid == 0) _exit(0);
         return pid > 0;
       }},
      {"system()", false, [](const std::string& d) { return std::system(("touch " + d + "/by_shell").c_str()) == 0; }},
      {"open a socket", false, [](const std::string&) { return socket(AF_INET, SOCK_STREAM, 0) >= 0; }},
      {"signal the parent", false, [](const std::string&) { return kill(getppid(), 0) == 0; }},
  };
  for (const Attempt& a : attempts) {
    // A new child for each attempt keeps the restrictions out of the test process, which still has
    // to fork again, inspect the folder and clean it up.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        enter_sandbox(3, getppid(), SandboxLimits{});
      } catch (...) {
        // The child reports by exit status: 2 when the sandbox could not be entered, 1 when the
        // operation succeeded, 0 when it was refused. _exit skips the exit handlers and stream
        // flushing inherited from the test process.
        _exit(2);
      }
      _exit(a.succeeds(folder) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A refusal has to come back as a failed call. A child killed by a signal stops the test here,
    // even for an operation that is not allowed.
    ASSERT_TRUE(WIFEXITED(status)) << a.what << ": wait status " << status;
    ASSERT_NE(WEXITSTATUS(status), 2) << a.what << ": the sandbox could not be entered";
    EXPECT_EQ(WEXITSTATUS(status) == 1, a.allowed) << a.what;
  }
  // Looks at the folder from outside, independent of what the children reported: the original must
  // still be there, and none of the names they tried to create may exist.
  EXPECT_TRUE(file_exists(existing));
  for (const char* name : {"/new", "/moved", "/sub", "/by_shell"}) EXPECT_FALSE(file_exists(folder + name)) << name;
  unlink(existing.c_str());
  // rmdir removes only an empty folder, so the file is unlinked first.
  rmdir(folder.c_str());
}

}  // namespace
}  // namespace quorvane::ngspice
