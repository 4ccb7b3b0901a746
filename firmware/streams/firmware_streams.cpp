// The Linux side of the firmware tests: makes the call streams, replays them
// through a built controller library (as the QEMU runner replays them through
// the firmware), and compares output streams under the bit contract.
// Exit status: 0 done (compare: same), 1 compare: the streams differ, 2 the
// work could not be done.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <string>

#include "controller_library.h"
#include "streams/call_streams.h"
#include "streams/stream_compare.h"
#include "streams/stream_file.h"
#include "replay/stream_replay.h"

namespace quorvane::firmware {
namespace {

// True when the stream starts from a preset state, which no call of simuser
// can set: such a stream runs through this tool's own controller objects (the
// same sources as the library, built with it), whatever library is named.
bool has_preset_state(std::FILE* input, const std::string& path) {
  StreamHeader header;
  const bool read = std::fread(&header, sizeof header, 1, input) == 1;
  if (std::fseek(input, 0, SEEK_SET) != 0) throw StreamError("cannot rewind " + path);
  return read && (header.flags & kPresetCounter) != 0;
}

// The replay of one stream through the library at `library_path`; an explicit
// library cannot replay a stream with a preset state.
int replay(const std::string& input_path, const std::string& output_path, const std::string& library_path,
           bool library_named) {
  const loader::ControllerLibrary library(library_path);
  const File input(std::fopen(input_path.c_str(), "rb"));
  if (!input) throw StreamError("cannot open " + input_path);
  if (library_named && has_preset_state(input.get(), input_path)) {
    throw StreamError(input_path + " starts from a preset state, which simuser cannot set: it is replayed by " +
                      "this tool's own controller objects, without --library");
  }
  // "x": an existing file is left alone.
  File output(std::fopen(output_path.c_str(), "wbx"));
  if (!output) throw StreamError("cannot create " + output_path + " (it must not exist yet)");
  const ReplayStatus status = replay_stream(input.get(), output.get(), library.entry());
  const bool closed = std::fclose(output.release()) == 0;
  if (status != ReplayStatus::kDone || !closed) {
    std::remove(output_path.c_str());
    throw StreamError(input_path + ": " + (closed ? describe(status) : "the output could not be closed"));
  }
  return 0;
}

int compare(const std::string& expected_path, const std::string& actual_path) {
  const OutputStream expected = read_output_stream(expected_path);
  const OutputStream actual = read_output_stream(actual_path);
  const StreamComparison comparison = compare_streams(expected, actual);
  std::fputs(describe(comparison, expected, actual).c_str(), stdout);
  return comparison.passed() ? 0 : 1;
}

int run(int argc, char** argv) {
  CLI::App app{"Call streams of the firmware tests: make, replay through a Linux build of the library, compare."};
  app.require_subcommand(1);
  std::string golden_dir, name, input_path, output_path, library_path = loader::default_library_path();

  CLI::App* list = app.add_subcommand("list", "Print the names of the call streams");
  CLI::App* make = app.add_subcommand("make-input", "Write the named input stream");
  make->add_option("name", name, "stream name (see list)")->required();
  make->add_option("output", output_path, "new stream file")->required();
  make->add_option("--golden", golden_dir, "folder of the golden trace")->required()->check(CLI::ExistingDirectory);
  std::size_t calls = 0;
  make->add_option("--calls", calls, "only the first calls (0: all)")->capture_default_str();
  CLI::App* golden = app.add_subcommand("golden-output", "Write the golden trace's recorded outputs as a stream");
  golden->add_option("output", output_path, "new stream file")->required();
  golden->add_option("--golden", golden_dir, "folder of the golden trace")->required()->check(CLI::ExistingDirectory);
  CLI::App* replay_command = app.add_subcommand("replay", "Replay an input stream through a controller library");
  replay_command->add_option("input", input_path, "input stream")->required()->check(CLI::ExistingFile);
  replay_command->add_option("output", output_path, "new output stream file")->required();
  const CLI::Option* library_option =
      replay_command->add_option("--library", library_path, "controller library (not for a preset stream)")
          ->capture_default_str();
  CLI::App* compare_command = app.add_subcommand(
      "compare", "Compare two output streams: every non-NaN output bit for bit, a NaN matching any NaN");
  compare_command->add_option("expected", input_path, "expected output stream")->required()->check(CLI::ExistingFile);
  compare_command->add_option("actual", output_path, "actual output stream")->required()->check(CLI::ExistingFile);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // --help is a success; a usage error is bad input.
    return app.exit(error) == 0 ? 0 : 2;
  }

  if (list->parsed()) {
    for (const std::string& stream : call_stream_names()) std::printf("%s\n", stream.c_str());
    return 0;
  }
  if (make->parsed()) {
    InputStream stream = make_call_stream(name, golden_dir);
    if (calls != 0 && calls < stream.records.size()) stream.records.resize(calls);
    write_input_stream(output_path, stream);
    return 0;
  }
  if (golden->parsed()) {
    write_output_stream(output_path, golden_outputs(golden_dir));
    return 0;
  }
  if (replay_command->parsed()) return replay(input_path, output_path, library_path, library_option->count() > 0);
  return compare(input_path, output_path);
}

}  // namespace
}  // namespace quorvane::firmware

int main(int argc, char** argv) {
  try {
    return quorvane::firmware::run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quorvane_firmware_streams: %s\n", error.what());
    return 2;
  }
}
