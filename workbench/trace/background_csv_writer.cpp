/*
 * Passes blocks of rows from the filling thread through the formatting workers to the stream, in
 * the order they were submitted. A block moves from free_ to filling_, pending_, done_ and back to
 * free_. The mutex guards those lists and the counters, while formatting and stream output run
 * with it released. Sequence numbers restore the order that parallel formatting loses.
 */
#include "background_csv_writer.h"

#include <algorithm>

#include "trace_csv.h"

namespace quorvane::trace {

BackgroundCsvWriter::BackgroundCsvWriter(std::ostream& stream, const std::vector<std::string>& columns, NumberForm form,
                                         unsigned workers)
    : stream_(stream), columns_(columns.size()), form_(form), formatter_(columns_, form_) {
  write_header(stream_, columns);
#if QUORVANE_HAVE_THREADS
  if (workers == kWorkersFromCores) workers = std::min(usable_cores(), 5u) - 1;
#else
  workers = 0;
#endif
  // Two blocks per worker keep them busy while the loop fills the next.
  for (unsigned i = 0; i < 2 * workers + 1; ++i) {
    auto block = std::make_unique<Block>();
    block->values.reset(new double[kRowsPerBlock * columns_]);
    block->text.reset(new char[kRowsPerBlock * formatter_.max_row_bytes()]);
    blocks_.push_back(std::move(block));
  }
  // With 4 workers there are 9 blocks: the last is filled first and the other 8 start in free_.
  // Without workers the single block is reused.
  filling_ = blocks_.back().get();
#if QUORVANE_HAVE_THREADS
  for (std::size_t i = 0; i + 1 < blocks_.size(); ++i) free_.push_back(blocks_[i].get());
  // Started last, because a worker uses the lists and blocks at once.
  for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
#endif
}

BackgroundCsvWriter::~BackgroundCsvWriter() { finish(); }

void BackgroundCsvWriter::format(RowFormatter& formatter, Block& block) const {
  char* out = block.text.get();
  for (std::size_t row = 0; row < block.rows; ++row) out = formatter.format(&block.values[row * columns_], out);
  block.text_bytes = static_cast<std::size_t>(out - block.text.get());
}

void BackgroundCsvWriter::write_here() {
  format(formatter_, *filling_);
  if (reader_ != nullptr) reader_->read_rows(filling_->values.get(), filling_->rows);
  stream_.write(filling_->text.get(), static_cast<std::streamsize>(filling_->text_bytes));
  filling_->rows = 0;
}

#if !QUORVANE_HAVE_THREADS
void BackgroundCsvWriter::submit() { write_here(); }

void BackgroundCsvWriter::finish() {
  if (filling_->rows > 0) write_here();
}
#else
void BackgroundCsvWriter::submit() {
  if (workers_.empty()) {
    write_here();
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  filling_->sequence = submitted_++;
  pending_.push_back(filling_);
  // Wakes a worker before the wait below, which holds the caller back until some block has been
  // written and freed.
  changed_.notify_all();
  changed_.wait(lock, [this] { return !free_.empty(); });
  filling_ = free_.back();
  free_.pop_back();
  filling_->rows = 0;
}

void BackgroundCsvWriter::finish() {
  if (workers_.empty()) {  // none from the start, or finished: the rows given since, if any
    if (filling_->rows > 0) write_here();
    return;
  }
  if (filling_->rows > 0) submit();
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // written_ rises only after a block's text went to the stream, so equality means nothing is
    // still in flight when the workers are told to stop.
    changed_.wait(lock, [this] { return written_ == submitted_; });
    stopping_ = true;
    changed_.notify_all();
  }
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
}

void BackgroundCsvWriter::work() {
  RowFormatter formatter(columns_, form_);  // each worker its own: the repeated-value cache is per thread
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
    if (pending_.empty()) return;  // stopping, and nothing left
    Block* block = pending_.front();
    pending_.erase(pending_.begin());
    lock.unlock();
    format(formatter, *block);
    lock.lock();
    done_.push_back(block);
    write_ready(lock);
  }
}

void BackgroundCsvWriter::write_ready(std::unique_lock<std::mutex>& lock) {
  // No block is stranded: the writing worker searches done_ again and clears writing_ under the
  // same lock that added this block.
  if (writing_) return;  // the writing worker takes this block too, when its turn comes
  writing_ = true;
  for (;;) {
    // If written_ is 3 and done_ holds 4 and 5, nothing matches yet; the worker that formats 3
    // then writes 3, 4 and 5.
    const auto next =
        std::find_if(done_.begin(), done_.end(), [this](const Block* b) { return b->sequence == written_; });
    if (next == done_.end()) break;
    Block* block = *next;
    done_.erase(next);
    lock.unlock();
    if (reader_ != nullptr) reader_->read_rows(block->values.get(), block->rows);
    stream_.write(block->text.get(), static_cast<std::streamsize>(block->text_bytes));
    lock.lock();
    ++written_;
    free_.push_back(block);
    // Idle workers and the filling thread wait on the same condition, so waking just one could
    // pick the wrong one.
    changed_.notify_all();
  }
  writing_ = false;
}

#endif

}  // namespace quorvane::trace
