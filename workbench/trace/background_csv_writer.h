// A CsvWriter whose rows are formatted by worker threads: write_row() only
// copies the numbers into a block; full blocks are formatted in parallel and
// written in order, so a simulation loop does not wait for the text. Memory
// is a fixed number of blocks: the loop waits when all are in flight. With
// no workers (one usable core) each full block is formatted and written by
// the thread that filled it. The bytes are those of CsvWriter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "row_formatter.h"
#include "worker_threads.h"

#if QUORVANE_HAVE_THREADS
#  include <condition_variable>
#  include <mutex>
#  include <thread>
#endif

namespace quorvane::trace {

// Given the rows of a BackgroundCsvWriter as well, in order, a block at a
// time, on the thread that writes them into the stream.
class RowReader {
 public:
  virtual ~RowReader() = default;
  virtual void read_rows(const double* values, std::size_t rows) = 0;  // row after row, one value per column
};

class BackgroundCsvWriter {
 public:
  static constexpr std::size_t kRowsPerBlock = 1024;
  // Workers from the cores this process may use: one fewer, 1 to 4, and none on one core.
  static constexpr unsigned kWorkersFromCores = ~0u;
  // `workers` threads (0: none, the rows formatted on the calling thread).
  BackgroundCsvWriter(std::ostream& stream, const std::vector<std::string>& columns, NumberForm form,
                      unsigned workers = kWorkersFromCores);
  ~BackgroundCsvWriter();  // finishes
  BackgroundCsvWriter(const BackgroundCsvWriter&) = delete;
  BackgroundCsvWriter& operator=(const BackgroundCsvWriter&) = delete;

  void write_row(const double* values) {  // one value per column
    double* slot = &filling_->values[filling_->rows * columns_];
    for (std::size_t i = 0; i < columns_; ++i) slot[i] = values[i];
    if (++filling_->rows == kRowsPerBlock) submit();
  }
  // Writes every row given so far into the stream; the stream's state tells whether that worked.
  void finish();
  // Every row is also given to `reader` (may be null; set before the first
  // row; it must outlive the writer, whose destructor finishes).
  void also_into(RowReader* reader) { reader_ = reader; }

 private:
  struct Block {
    // Left uninitialised: only what is filled is read, and untouched pages cost nothing.
    std::unique_ptr<double[]> values;
    std::size_t rows = 0;
    std::unique_ptr<char[]> text;
    std::size_t text_bytes = 0;
    std::uint64_t sequence = 0;
  };
  void submit();  // hands the filling block to the workers and takes a free one
  void format(RowFormatter& formatter, Block& block) const;
  void write_here();  // no workers: formats the filling block and writes it

  std::ostream& stream_;
  std::size_t columns_;
  NumberForm form_;
  std::vector<std::unique_ptr<Block>> blocks_;
  Block* filling_ = nullptr;
  RowReader* reader_ = nullptr;
  RowFormatter formatter_;  // no workers: each full block is formatted and written on submit()
#if QUORVANE_HAVE_THREADS
  void work();
  void write_ready(std::unique_lock<std::mutex>& lock);  // the formatted blocks next in order
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Block*> free_, pending_, done_;  // done_: formatted, waiting for their turn
  std::uint64_t submitted_ = 0, written_ = 0;
  bool writing_ = false;  // a worker is writing blocks into the stream
  bool stopping_ = false;
  std::vector<std::thread> workers_;
#endif
};

}  // namespace quorvane::trace
