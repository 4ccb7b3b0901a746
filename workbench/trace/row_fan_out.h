// One RowReader that hands each block of rows to several, in the order they
// were added: a row stream read by the plots' data and by the report at once.
#pragma once

#include <cstddef>
#include <vector>

#include "background_csv_writer.h"

namespace quorvane::trace {

class RowFanOut : public RowReader {
 public:
  // `reader` must outlive the fan-out's last block; added before the first row.
  void add(RowReader* reader) {
    if (reader != nullptr) readers_.push_back(reader);
  }
  bool empty() const { return readers_.empty(); }
  void read_rows(const double* values, std::size_t rows) override {
    for (RowReader* reader : readers_) reader->read_rows(values, rows);
  }

 private:
  std::vector<RowReader*> readers_;
};

}  // namespace quorvane::trace
