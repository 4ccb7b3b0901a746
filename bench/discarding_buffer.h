// A stream buffer that takes every byte and keeps none: the benchmarks
// measure the formatting, not the disk.
#pragma once

#include <streambuf>

namespace quorvane::bench {

class DiscardingBuffer : public std::streambuf {
 protected:
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
  int overflow(int c) override { return c; }
};

}  // namespace quorvane::bench
