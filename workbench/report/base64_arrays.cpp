#include "base64_arrays.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace quorvane::report {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The page reads the bytes as little-endian typed arrays: a big-endian host swaps them.
template <typename Value>
std::vector<unsigned char> little_endian_bytes(const std::vector<double>& values) {
  std::vector<unsigned char> bytes(values.size() * sizeof(Value));
  const bool big = [] {
    const unsigned one = 1;
    unsigned char first = 0;
    std::memcpy(&first, &one, 1);
    return first == 0;
  }();
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Every NaN as the one quiet NaN: a value read back from a file and the
    // same value held in memory may differ in a NaN's sign and payload only.
    const Value v = std::isnan(values[i]) ? std::numeric_limits<Value>::quiet_NaN() : static_cast<Value>(values[i]);
    unsigned char raw[sizeof(Value)];
    std::memcpy(raw, &v, sizeof(Value));
    for (std::size_t b = 0; b < sizeof(Value); ++b) {
      bytes[i * sizeof(Value) + b] = big ? raw[sizeof(Value) - 1 - b] : raw[b];
    }
  }
  return bytes;
}

// A double beyond float's range becomes +-inf rather than an undefined conversion.
std::vector<double> within_float(const std::vector<double>& values) {
  std::vector<double> out(values);
  constexpr double kLargest = 3.4028234663852886e38;
  for (double& v : out) {
    if (v > kLargest) v = HUGE_VAL;
    if (v < -kLargest) v = -HUGE_VAL;
  }
  return out;
}

}  // namespace

std::string base64(const unsigned char* bytes, std::size_t size) {
  // Written in place: the page's arrays are megabytes, and appending a
  // character at a time cost more than the encoding.
  std::string out((size + 2) / 3 * 4, '=');
  char* o = out.data();
  std::size_t i = 0;
  for (; i + 2 < size; i += 3, o += 4) {
    const unsigned n = (unsigned{bytes[i]} << 16) | (unsigned{bytes[i + 1]} << 8) | bytes[i + 2];
    o[0] = kAlphabet[(n >> 18) & 63];
    o[1] = kAlphabet[(n >> 12) & 63];
    o[2] = kAlphabet[(n >> 6) & 63];
    o[3] = kAlphabet[n & 63];
  }
  if (i < size) {  // one or two bytes left: the rest of the quad stays '='
    const unsigned n = (unsigned{bytes[i]} << 16) | (i + 1 < size ? unsigned{bytes[i + 1]} << 8 : 0u);
    o[0] = kAlphabet[(n >> 18) & 63];
    o[1] = kAlphabet[(n >> 12) & 63];
    if (i + 1 < size) o[2] = kAlphabet[(n >> 6) & 63];
  }
  return out;
}

nlohmann::json float32_array(const std::vector<double>& values) {
  const std::vector<unsigned char> bytes = little_endian_bytes<float>(within_float(values));
  return {{"type", "f32"}, {"data", base64(bytes.data(), bytes.size())}};
}

nlohmann::json float64_array(const std::vector<double>& values) {
  const std::vector<unsigned char> bytes = little_endian_bytes<double>(values);
  return {{"type", "f64"}, {"data", base64(bytes.data(), bytes.size())}};
}

}  // namespace quorvane::report
