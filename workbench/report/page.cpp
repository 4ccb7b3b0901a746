#include "page.h"

#include "base64_arrays.h"
#include "html_text.h"
#include "page_assets.h"

namespace quorvane::report {
namespace {

std::string hex_to_base64(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return base64(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Only the two embedded scripts may run (by their digests), and nothing may be fetched: a text
// that escaped its escaping still could not run, and the page makes no request.
std::string content_policy() {
  return "default-src 'none'; img-src data:; style-src 'unsafe-inline'; script-src 'sha256-" +
         hex_to_base64(kUplotScriptSha256) + "' 'sha256-" + hex_to_base64(kReportScriptSha256) +
         "'; base-uri 'none'; form-action 'none'";
}

// Moves the base64 text of every typed array in `value` into `blobs`, leaving its index: the
// arrays go into the page as elements of their own, not through the JSON text.
void take_blobs(nlohmann::json& value, std::vector<std::string>& blobs) {
  if (value.is_object()) {
    const auto type = value.find("type");
    const auto data = value.find("data");
    if (type != value.end() && data != value.end() && data->is_string() && type->is_string() &&
        (*type == "f32" || *type == "f64")) {
      blobs.push_back(std::move(data->get_ref<std::string&>()));
      value.erase("data");
      value["blob"] = blobs.size() - 1;
      return;
    }
    for (auto& [key, child] : value.items()) take_blobs(child, blobs);
  } else if (value.is_array()) {
    for (auto& child : value) take_blobs(child, blobs);
  }
}

}  // namespace

std::string render_page(Page page) {
  nlohmann::json& data = page.data;
  data["kind"] = page.kind;
  std::vector<std::string> blobs;
  take_blobs(data, blobs);
  std::size_t blob_bytes = 0;
  for (const std::string& blob : blobs) blob_bytes += blob.size() + 64;
  std::string html;
  html.reserve(kUplotScript.size() + kReportScript.size() + page.body.size() + page.tail.size() + blob_bytes + 65536);
  html += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  html += "<meta http-equiv=\"Content-Security-Policy\" content=\"" + content_policy() + "\">\n";
  html += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  html += "<title>" + escape_html(page.title) + "</title>\n<style>\n";
  html += kUplotStyles;
  html += "\n";
  html += kReportStyles;
  html += "\n</style>\n</head>\n<body class=\"report-" + escape_html(page.kind) + "\">\n";
  html += "<header><h1 id=\"title\">" + escape_html(page.title) + "</h1></header>\n<main>\n";
  html += "<noscript><p class=\"note\">The charts need scripts; the tables below are the results.</p></noscript>\n";
  html += page.body;
  html += "<section id=\"charts\"></section>\n";
  html += page.tail;
  html += "</main>\n";
  html += "<script type=\"application/json\" id=\"report-data\">" + script_json(data) + "</script>\n";
  // Base64 holds only letters, digits, + / and =: nothing in it can end the element.
  for (std::size_t i = 0; i < blobs.size(); ++i) {
    html += "<script type=\"application/base64\" id=\"blob-" + std::to_string(i) + "\">";
    html += blobs[i];
    html += "</script>\n";
  }
  html += "<script>";
  html += kUplotScript;
  html += "</script>\n<script>";
  html += kReportScript;
  html += "</script>\n</body>\n</html>\n";
  return html;
}

}  // namespace quorvane::report
