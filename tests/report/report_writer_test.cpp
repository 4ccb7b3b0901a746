// The page writer's parts: escaping, base64 typed arrays, the folder's tables read back, the
// bounded waveform rows, and the page's frame (its content policy and data elements).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base64_arrays.h"
#include "folder_table.h"
#include "html_text.h"
#include "npy_writer.h"
#include "page.h"
#include "scratch_files.h"
#include "waveform_rows.h"

namespace quorvane::report {
namespace {

namespace fs = std::filesystem;

TEST(HtmlText, EscapesEveryMarkupCharacter) {
  struct Case {
    std::string text, escaped;
  };
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"</script><script>x=1</script>", "&lt;/script&gt;&lt;script&gt;x=1&lt;/script&gt;"},
      {"a \"quoted\" 'name' & more", "a &quot;quoted&quot; &#39;name&#39; &amp; more"},
      {"&amp;", "&amp;amp;"},
  };
  for (const Case& c : cases) EXPECT_EQ(escape_html(c.text), c.escaped) << c.text;
}

TEST(HtmlText, ScriptJsonCannotEndItsElement) {
  const nlohmann::json value = {{"name", "</script><!-- & -->"}, {"n", 1.5}};
  const std::string text = script_json(value);
  EXPECT_EQ(text.find('<'), std::string::npos);
  EXPECT_EQ(text.find('>'), std::string::npos);
  EXPECT_EQ(text.find('&'), std::string::npos);
  EXPECT_EQ(nlohmann::json::parse(text), value);  // the same data, read back
}

TEST(HtmlText, ShownNumbers) {
  EXPECT_EQ(shown_number(310.48290694, 5), "310.48");
  EXPECT_EQ(shown_number(NAN), "n/a");
  EXPECT_EQ(shown_number(-HUGE_VAL), "-inf");
}

TEST(Base64Arrays, KnownVectors) {
  struct Case {
    std::string bytes, encoded;
  };
  const std::vector<Case> cases = {{"", ""},
                                   {"f", "Zg=="},
                                   {"fo", "Zm8="},
                                   {"foo", "Zm9v"},
                                   {"foob", "Zm9vYg=="},
                                   {"fooba", "Zm9vYmE="},
                                   {"foobar", "Zm9vYmFy"}};
  for (const Case& c : cases) {
    EXPECT_EQ(base64(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size()), c.encoded) << c.bytes;
  }
  // Little-endian IEEE bytes: 1.0f is 00 00 80 3f, 1.0 is 00 .. f0 3f.
  EXPECT_EQ(float32_array({1.0})["data"], "AACAPw==");
  EXPECT_EQ(float32_array({1.0})["type"], "f32");
  EXPECT_EQ(float64_array({1.0})["data"], "AAAAAAAA8D8=");
  // Beyond float's range: infinity, not an undefined conversion.
  EXPECT_EQ(float32_array({1e300})["data"], "AACAfw==");
}

TEST(FolderTable, ReadsNumbersAndRefusesBadFields) {
  const fs::path good = scratch_file("good.csv");
  write_text(good, "t,vo,i_load\n0,1.5,nan\n1e-6,-2,inf\n");
  const Table table = read_csv_table(good);
  ASSERT_EQ(table.rows(), 2u);
  EXPECT_EQ(table.column("vo")[1], -2.0);
  EXPECT_TRUE(std::isnan(table.column("i_load")[0]));
  EXPECT_THROW(table.column("missing"), FolderFileError);

  // With only t and vo wanted, a field of another column is not parsed, but
  // every line must still have its fields, no fewer and no more.
  const std::vector<std::string> t_and_vo = {"t", "vo"};
  struct Case {
    std::string text, message;
    const std::vector<std::string>* wanted;
  };
  const std::vector<Case> cases = {
      {"t,vo\n0,1\n1,zz\n", "bad.csv:3: a field that is not a number", nullptr},
      {"t,vo\n0\n", "bad.csv:2: a field that is not a number, or too few fields", nullptr},
      {"t,vo\n0,1,2\n", "bad.csv:2: a field that is not a number, or too many fields", nullptr},
      {"no header line", "has no header line", nullptr},
      {"t,note,vo,pwm1\n0,x,1.5\n", "too few fields", &t_and_vo},
      {"t,note,vo,pwm1\n0,x,1.5,1,2\n", "too many fields", &t_and_vo},
      {"t,note,vo,pwm1\n0,x\n", "too few fields", &t_and_vo},
      {"t,note,vo,pwm1\n0,x,zz,1\n", "a field that is not a number", &t_and_vo},
  };
  for (const Case& c : cases) {
    const fs::path bad = scratch_file("bad.csv");
    write_text(bad, c.text);
    try {
      read_csv_table(bad, c.wanted);
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const FolderFileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// Only the wanted columns are read, in the file's order; a field of another
// column is not parsed (its refusals are in the table above).
TEST(FolderTable, WantedColumnsOnly) {
  const std::vector<std::string> wanted = {"t", "vo"};
  const fs::path path = scratch_file("wanted.csv");
  write_text(path, "t,note,vo,pwm1\r\n0,x,1.5,1\r\n1e-6,y,-2,0\r\n");
  const Table table = read_csv_table(path, &wanted);
  EXPECT_EQ(table.names, wanted);
  EXPECT_EQ(table.column("vo"), (std::vector<double>{1.5, -2.0}));
  EXPECT_THROW(read_csv_table(path), FolderFileError);  // every column: "x" is no number
}

// A file large enough to be parsed on several threads gives the rows in order, and its error's line.
TEST(FolderTable, LargeFileInOrderOnThreads) {
  const fs::path path = scratch_file("large.csv");
  std::string text = "k,value\n";
  constexpr int kRows = 200000;
  for (int k = 0; k < kRows; ++k) text += std::to_string(k) + "," + std::to_string(k * 0.5) + "\n";
  write_text(path, text);
  const Table table = read_csv_table(path);
  ASSERT_EQ(table.rows(), static_cast<std::size_t>(kRows));
  for (int k = 0; k < kRows; k += 997) ASSERT_EQ(table.column("value")[static_cast<std::size_t>(k)], k * 0.5);
  text += "1,x\n";
  write_text(path, text);
  EXPECT_THROW(
      {
        try {
          read_csv_table(path);
        } catch (const FolderFileError& e) {
          EXPECT_NE(std::string(e.what()).find(":" + std::to_string(kRows + 2) + ":"), std::string::npos) << e.what();
          throw;
        }
      },
      FolderFileError);
}

TEST(FolderTable, NpyReadsWhatTheRunWrites) {
  const fs::path path = scratch_file("waveforms.npy");
  trace::NpyWriter writer(path.string(), {"t", "vo"});
  const double rows[] = {0.0, 1.25, 1e-6, -3.5, 2e-6, NAN};
  writer.write_rows(rows, 3);
  writer.finish();
  const Table table = read_npy_table(path);
  ASSERT_EQ(table.names, (std::vector<std::string>{"t", "vo"}));
  ASSERT_EQ(table.rows(), 3u);
  EXPECT_EQ(table.column("vo")[1], -3.5);
  EXPECT_TRUE(std::isnan(table.column("vo")[2]));
  const std::vector<std::string> wanted = {"vo"};
  const Table vo_alone = read_npy_table(path, &wanted);
  EXPECT_EQ(vo_alone.names, wanted);
  EXPECT_EQ(vo_alone.column("vo")[1], -3.5);
  // Rows over several of the reader's blocks, in order.
  const fs::path many = scratch_file("many.npy");
  trace::NpyWriter long_writer(many.string(), {"t", "vo"});
  constexpr int kRows = 20000;
  for (int r = 0; r < kRows; ++r) {
    const double row[] = {r * 1e-6, 0.5 * r};
    long_writer.write_rows(row, 1);
  }
  long_writer.finish();
  const Table long_table = read_npy_table(many, &wanted);
  ASSERT_EQ(long_table.rows(), static_cast<std::size_t>(kRows));
  for (int r = 0; r < kRows; r += 1237) ASSERT_EQ(long_table.column("vo")[static_cast<std::size_t>(r)], 0.5 * r);
  write_text(path, "not numpy");
  EXPECT_THROW(read_npy_table(path), FolderFileError);
  write_text(path, std::string("\x93NUMPY\x01\x00\xff\xff", 10) + "{'descr': [");  // a header longer than the file
  EXPECT_THROW(read_npy_table(path), FolderFileError);
}

// Rows beyond the page's bound: the last half as they are, those before as min/max pairs that keep every peak.
TEST(WaveformRows, BoundedRowsKeepThePeaks) {
  Table table;
  table.file = "waveforms.csv";
  table.names = {"t", "vo"};
  table.columns.assign(2, {});
  for (int k = 0; k < 1000; ++k) {
    table.columns[0].push_back(k * 1e-6);
    table.columns[1].push_back(k == 123 ? 500.0 : k == 321 ? -700.0 : std::sin(k * 0.1));
  }
  const WaveformRows all = page_rows(table, {"t", "vo", "il"}, 1e-6, 2000);
  EXPECT_EQ(all.names, (std::vector<std::string>{"t", "vo"}));
  EXPECT_EQ(all.columns[0].size(), 1000u);
  EXPECT_EQ(all.pairs_before, 0u);
  const WaveformRows bounded = page_rows(table, {"t", "vo"}, 1e-6, 400);
  EXPECT_EQ(bounded.pairs_before, 100u);
  EXPECT_EQ(bounded.columns[0].size(), 2 * 100u + 200u);
  const std::vector<double>& vo = bounded.columns[1];
  EXPECT_EQ(*std::max_element(vo.begin(), vo.end()), 500.0);
  EXPECT_EQ(*std::min_element(vo.begin(), vo.end()), -700.0);
  EXPECT_EQ(bounded.columns[0].back(), table.columns[0].back());
  EXPECT_TRUE(std::is_sorted(bounded.columns[0].begin(), bounded.columns[0].end()));
}

TEST(Page, FrameHoldsPolicyTextAndDataAsData) {
  Page page;
  page.kind = "run";
  page.title = "<b>name</b>";
  page.body = "<p>body</p>";
  page.data["waves"] = {{"t", float64_array({0.0, 1.0})}, {"label", "</script>"}};
  const std::string html = render_page(page);
  EXPECT_NE(html.find("Content-Security-Policy"), std::string::npos);
  EXPECT_NE(html.find("default-src 'none'"), std::string::npos);
  EXPECT_NE(html.find("<title>&lt;b&gt;name&lt;/b&gt;</title>"), std::string::npos);
  EXPECT_NE(html.find("<p>body</p>"), std::string::npos);
  // The array's base64 in an element of its own, the JSON naming it; the text escaped inside the JSON.
  EXPECT_NE(html.find("<script type=\"application/base64\" id=\"blob-0\">AAAAAAAAAAAAAAAAAADwPw==</script>"),
            std::string::npos);
  EXPECT_NE(html.find("\"blob\":0"), std::string::npos);
  EXPECT_NE(html.find("\\u003c/script\\u003e"), std::string::npos);
  EXPECT_EQ(html.find("\"label\":\"</script>\""), std::string::npos);
}

}  // namespace
}  // namespace quorvane::report
