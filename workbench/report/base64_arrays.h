// Numeric columns for a page: little-endian Float32 or Float64 bytes as base64,
// which the page's script decodes once into typed arrays.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace quorvane::report {

std::string base64(const unsigned char* bytes, std::size_t size);

// {"type": "f32"|"f64", "data": base64}. f32 for a signal drawn on screen (7 digits are far
// below a pixel), f64 for time and for values a reader compares (a table's numbers).
nlohmann::json float32_array(const std::vector<double>& values);
nlohmann::json float64_array(const std::vector<double>& values);

}  // namespace quorvane::report
