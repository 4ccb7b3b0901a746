#include "ngspice_session.h"

#include <ngspice/sharedspice.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

namespace quorvane::ngspice {
namespace {

constexpr std::size_t kMaxKeptMessages = 40;

// The state shared with ngspice's callbacks: ngspice has one circuit per
// process, so there is one of these, and one run at a time uses it.
struct Session {
  std::mutex run_mutex;  // held for a whole run

  bool initialised = false;  // guarded by run_mutex

  std::mutex mutex;  // guards everything below, between the two threads
  std::condition_variable changed;
  TransientHooks* hooks = nullptr;
  const std::vector<std::string>* vectors = nullptr;
  std::vector<int> vector_index;  // position of each requested vector in SendData's record
  int time_index = -1;
  std::vector<double> values;
  bool thread_started = false;
  bool thread_ended = false;
  bool stop_requested = false;
  bool exited = false;  // ngspice asked to exit (an error it cannot recover from)
  int exit_status = 0;
  std::exception_ptr hook_failure;
  std::vector<std::string> errors;  // ngspice's stderr lines of this run
};

Session& session() {
  static Session instance;
  return instance;
}

bool starts_with(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

int on_char(char* text, int, void*) {
  Session& s = session();
  if (!starts_with(text, "stderr ")) return 0;
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.errors.size() < kMaxKeptMessages) s.errors.emplace_back(text + std::strlen("stderr "));
  return 0;
}

int on_status(char*, int, void*) { return 0; }

int on_exit(int status, NG_BOOL, NG_BOOL, int, void*) {
  Session& s = session();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.exited = true;
  s.exit_status = status;
  s.changed.notify_all();
  return 0;
}

// ngspice 39 passes false when its thread starts and true when it has ended,
// the opposite of what its header says.
int on_thread(NG_BOOL ended, int, void*) {
  Session& s = session();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (ended) {
    s.thread_ended = true;
  } else {
    s.thread_started = true;
  }
  s.changed.notify_all();
  return 0;
}

int on_init_data(pvecinfoall, int, void*) { return 0; }

void fail_from_hook(Session& s) {
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.hook_failure) s.hook_failure = std::current_exception();
  s.stop_requested = true;
  s.changed.notify_all();
}

bool stopping(Session& s) {
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.stop_requested || s.hooks == nullptr;
}

// Finds the requested vectors in the record ngspice sends (once per run).
bool map_vectors(Session& s, pvecvaluesall record) {
  s.vector_index.assign(s.vectors->size(), -1);
  for (int i = 0; i < record->veccount; ++i) {
    const char* name = record->vecsa[i]->name;
    if (std::strcmp(name, "time") == 0) s.time_index = i;
    for (std::size_t j = 0; j < s.vectors->size(); ++j) {
      if ((*s.vectors)[j] == name) s.vector_index[j] = i;
    }
  }
  std::string missing;
  for (std::size_t j = 0; j < s.vectors->size(); ++j) {
    if (s.vector_index[j] < 0) missing += (missing.empty() ? "" : ", ") + (*s.vectors)[j];
  }
  if (s.time_index < 0) missing += missing.empty() ? "time" : ", time";
  if (!missing.empty()) throw NgspiceError("ngspice reports no vector " + missing);
  s.values.resize(s.vectors->size());
  return true;
}

int on_data(pvecvaluesall record, int, int, void*) {
  Session& s = session();
  if (stopping(s)) return 0;
  try {
    if (s.time_index < 0) map_vectors(s, record);
    for (std::size_t j = 0; j < s.values.size(); ++j) s.values[j] = record->vecsa[s.vector_index[j]]->creal;
    if (!s.hooks->accepted_point(record->vecsa[s.time_index]->creal, s.values)) {
      std::lock_guard<std::mutex> lock(s.mutex);
      s.stop_requested = true;
      s.changed.notify_all();
    }
  } catch (...) {
    fail_from_hook(s);
  }
  return 0;
}

int on_source(double* value, double t, char* name, int, void*) {
  Session& s = session();
  *value = 0.0;
  if (stopping(s)) return 0;
  try {
    *value = s.hooks->source_voltage(name, t);
  } catch (...) {
    fail_from_hook(s);
  }
  return 0;
}

// loc 0: before a new step from the accepted time t; loc 1: after a step,
// with redo set when ngspice rejected it and will retry from t with *delta.
// Returning 0 leaves ngspice's own accept/reject decision in force.
int on_sync(double t, double* delta, double, int redo, int, int loc, void*) {
  Session& s = session();
  if (stopping(s)) return 0;
  if (loc != 0 && !redo) return 0;
  try {
    s.hooks->shape_step(t, *delta, loc != 0);
  } catch (...) {
    fail_from_hook(s);
  }
  return 0;
}

int command(const std::string& text) {
  std::string copy = text;
  return ngSpice_Command(copy.data());
}

bool has_error_line(const std::vector<std::string>& errors) {
  for (const std::string& line : errors) {
    if (line.find("rror") != std::string::npos) return true;
  }
  return false;
}

void clear_circuit() {
  command("destroy all");
  command("remcirc");
}

}  // namespace

std::string quoted(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\n  " + line;
  return text;
}

std::vector<std::string> run_transient(const TransientRun& run, TransientHooks& hooks) {
  Session& s = session();
  // No ngspice call is made while `mutex` is held: ngspice calls back into
  // on_char (which takes it) from inside any call, e.g. while it starts.
  std::lock_guard<std::mutex> run_lock(s.run_mutex);
  if (!s.initialised) {
    ngSpice_Init(on_char, on_status, on_exit, on_data, on_init_data, on_thread, nullptr);
    int ident = 0;
    ngSpice_Init_Sync(on_source, nullptr, on_sync, &ident, nullptr);
    s.initialised = true;
  }
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.exited) throw NgspiceError("ngspice has exited earlier in this process and cannot run again");
    s.errors.clear();
    s.hooks = nullptr;
  }

  std::vector<std::string> lines = run.circuit;
  std::vector<char*> pointers;
  for (std::string& line : lines) pointers.push_back(line.data());
  pointers.push_back(nullptr);
  ngSpice_Circ(pointers.data());
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    if (s.exited || has_error_line(s.errors)) {
      const std::string message =
          (s.exited ? "ngspice exited (exit status " + std::to_string(s.exit_status) + ") while loading " + run.source
                    : "ngspice rejects " + run.source) +
          ":" + quoted(s.errors);
      const bool exited = s.exited;
      lock.unlock();
      if (!exited) clear_circuit();
      throw NgspiceError(message);
    }
    s.hooks = &hooks;
    s.vectors = &run.vectors;
    s.vector_index.clear();
    s.time_index = -1;
    s.thread_started = s.thread_ended = s.stop_requested = false;
    s.hook_failure = nullptr;
  }

  command("bg_run");
  std::unique_lock<std::mutex> lock(s.mutex);
  bool halted = false;
  for (;;) {
    if (s.thread_ended || s.exited) break;
    if (s.stop_requested && !halted) {
      lock.unlock();
      command("bg_halt");  // returns once ngspice's thread has stopped
      lock.lock();
      halted = true;
      continue;
    }
    // A thread that never started (bg_run refused) must not make us wait for ever.
    s.changed.wait_for(lock, std::chrono::milliseconds(200));
    const bool started = s.thread_started, ended = s.thread_ended || s.exited;
    lock.unlock();
    const bool running = ngSpice_running();
    if (!started && !ended && !running) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const bool still_running = ngSpice_running();
      lock.lock();
      if (!s.thread_started && !still_running) break;
      continue;
    }
    lock.lock();
    if (halted && !running) break;
  }
  s.hooks = nullptr;
  const bool exited = s.exited;
  const int exit_status = s.exit_status;
  const std::exception_ptr failure = s.hook_failure;
  const std::vector<std::string> errors = s.errors;
  lock.unlock();

  if (!exited) clear_circuit();
  if (failure) std::rethrow_exception(failure);
  if (exited) {
    throw NgspiceError("ngspice stopped (exit status " + std::to_string(exit_status) + ")" + quoted(errors));
  }
  return errors;
}

}  // namespace quorvane::ngspice
