// The folder's tables a block at a time: CSV blocks that cut lines anywhere give the whole file's rows and
// its error lines, and a run's page rows made from its files block by block (with extremes, past the page's
// bound) are those made from the same rows in memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "npy_writer.h"
#include "table_blocks.h"
#include "scratch_files.h"
#include "waveform_rows.h"

namespace quorvane::report {
namespace {

namespace fs = std::filesystem;

// Builds small tables in memory, writes them out as CSV or NPY files, and checks that reading them
// back in blocks changes nothing. The first test cuts one CSV text at many block sizes and
// compares rows, restarts and error positions. The second makes a page's rows twice, from the
// tables in memory and from readers over the files, and compares the two bit for bit. The writers
// therefore have to keep every value exactly, or a difference could come from the test's own
// files.
std::string csv_text(const Table& table) {
  std::string text;
  for (std::size_t c = 0; c < table.names.size(); ++c) text += (c > 0 ? "," : "") + table.names[c];
  text += "\n";
  char number[32];
  for (std::size_t r = 0; r < table.rows(); ++r) {
    for (std::size_t c = 0; c < table.names.size(); ++c) {
      // Seventeen significant digits bring a finite double back exactly when parsed. The longest
      // such text, a sign, 17 digits, a point and an exponent like e-308, takes 24 characters, so
      // 32 bytes hold it with its terminator.
      std::snprintf(number, sizeof number, "%.17g", table.columns[c][r]);
      text += (c > 0 ? "," : "") + std::string(number);
    }
    text += "\n";
  }
  return text;
}

// The table is stored by column and the writer takes rows, so each row is gathered before it is
// written. finish() comes after the last row.
void write_npy(const fs::path& path, const Table& table) {
  trace::NpyWriter writer(path.string(), table.names);
  std::vector<double> row(table.names.size());
  for (std::size_t r = 0; r < table.rows(); ++r) {
    for (std::size_t c = 0; c < row.size(); ++c) row[c] = table.columns[c][r];
    writer.write_rows(row.data(), 1);
  }
  writer.finish();
}

// Compares bytes rather than values, so a NaN equals the same NaN and -0.0 differs from 0.0. Empty
// vectors are settled before memcmp, since their data() may be null.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

TEST(TableBlocks, CsvBlocksCutAnywhereGiveTheWholeFile) {
  const fs::path path = scratch_file("blocks.csv");
  // The file mixes CRLF line ends, a column that is not asked for, nan and -inf, and a blank line
  // at the end. Blocks of one byte also split each CRLF and each number.
  write_text(path, "t,skip,vo\r\n0,9,1.5\r\n1e-6,9,nan\r\n2e-6,9,-inf\r\n3e-6,9,4\r\n\r\n");
  const std::vector<std::string> wanted = {"t", "vo"};
  for (const std::size_t block_bytes : {1, 7, 13, 64, 1 << 20}) {
    SCOPED_TRACE(block_bytes);
    const std::unique_ptr<TableBlocks> blocks = csv_blocks(path, &wanted, block_bytes);
    EXPECT_EQ(blocks->names(), wanted);
    EXPECT_EQ(blocks->rows(), 4u);  // the blank last line is no row
    // restart() runs after each pass, so the second pass shows that a reader already read to its
    // end gives the same rows again.
    for (int pass = 0; pass < 2; ++pass, blocks->restart()) {
      const Table table = read_all_blocks(*blocks);
      ASSERT_EQ(table.rows(), 4u);
      EXPECT_EQ(table.column("t")[3], 3e-6);
      EXPECT_EQ(table.column("vo")[0], 1.5);
      EXPECT_TRUE(std::isnan(table.column("vo")[1]));
      EXPECT_EQ(table.column("vo")[2], -HUGE_VAL);
    }
  }
  // A bad field in a later block: its line in the whole file.
  std::string text = "t,vo\n";
  for (int k = 0; k < 1000; ++k) text += std::to_string(k) + ",1\n";
  write_text(path, text + "5,x\n");
  for (const std::size_t block_bytes : {5, 100, 1 << 20}) {
    try {
      read_all_blocks(*csv_blocks(path, nullptr, block_bytes));
      ADD_FAILURE() << "a bad field was read";
    } catch (const FolderFileError& e) {
      EXPECT_NE(std::string(e.what()).find("blocks.csv:1002: a field that is not a number"), std::string::npos)
          << block_bytes << ": " << e.what();
    }
  }
  // The header text lacks its newline, and the throw is expected from making the reader, before a
  // block is asked for.
  write_text(path, "t,vo");
  EXPECT_THROW(csv_blocks(path, nullptr), FolderFileError);  // no header line
}

// 40 decimated rows every 10 steps with their extremes (a spike in one), then 100 full-rate rows.
struct RunFolder {
  Table rows, extremes;
  // Steps 0 to 399 are covered by the decimated rows and their extremes, steps 400 to 499 by the
  // full-rate rows. There are no extremes for vref, so one drawn column has none.
  RunFolder() {
    constexpr double kDt = 1e-6;  // [s]
    rows.file = "waveforms.csv";
    rows.names = {"t", "vref", "vo", "il"};
    rows.columns.assign(4, {});
    extremes.file = "waveform_extremes.npy";
    extremes.names = {"t_first", "t_last", "vo_min", "vo_max", "il_min", "il_max"};
    extremes.columns.assign(6, {});
    for (int r = 0; r < 40; ++r) {
      rows.columns[0].push_back(10 * r * kDt);
      rows.columns[1].push_back(std::sin(r * 0.3));
      // Rows 3, 10, 17, 24, 31 and 38 hold NaN. Row 17 is also where vo_max is 900, so that peak
      // belongs to a row whose own value is NaN.
      rows.columns[2].push_back(r % 7 == 3 ? NAN : std::cos(r * 0.2));
      rows.columns[3].push_back(0.1 * r);
      // Row r stands for steps 10r - 5 to 10r + 4: row 1 for 5 to 14, row 2 for 15 to 24. Row 0 is
      // cut at step 0, row 39 runs on to 399, and row 12 covers step 120 alone.
      extremes.columns[0].push_back((r == 12 ? 10 * r : std::max(0, 10 * r - 5)) * kDt);
      extremes.columns[1].push_back((r == 39 ? 399 : r == 12 ? 10 * r : 10 * r + 4) * kDt);
      extremes.columns[2].push_back(-1.0 - r);
      extremes.columns[3].push_back(r == 17 ? 900.0 : 1.0 + r);
      extremes.columns[4].push_back(r == 21 ? NAN : -0.5 * r);
      extremes.columns[5].push_back(0.5 * r);
    }
    for (int k = 400; k < 500; ++k) {
      rows.columns[0].push_back(k * kDt);
      rows.columns[1].push_back(std::sin(k * 0.01));
      rows.columns[2].push_back(k == 450 ? -800.0 : 0.25);
      rows.columns[3].push_back(k * 0.001);
    }
  }
};

TEST(TableBlocks, PageRowsFromFilesBlockByBlockAreThoseFromMemory) {
  const RunFolder f;
  const fs::path csv = scratch_file("waveforms.csv"), npy = scratch_file("waveforms.npy");
  const fs::path extremes = scratch_file("waveform_extremes.npy");
  write_text(csv, csv_text(f.rows));
  write_npy(npy, f.rows);
  write_npy(extremes, f.extremes);
  // The order differs from the files', and pwm1 is in neither of them.
  const std::vector<std::string> drawn = {"t", "vo", "vref", "il", "pwm1"};
  const std::vector<std::string> extremes_wanted = extremes_columns(drawn);
  // At 150 the 140 plain rows fit, but the 179 rows made with extremes do not, so that bound thins
  // only the second kind.
  for (const std::size_t max_rows : {1000, 150, 41, 3}) {  // whole, then thinned to fewer and fewer rows
    for (const bool with_extremes : {false, true}) {
      SCOPED_TRACE(std::to_string(max_rows) + (with_extremes ? " with extremes" : ""));
      const WaveformRows expected = with_extremes ? page_rows(f.rows, f.extremes, drawn, 1e-6, max_rows)
                                                  : page_rows(f.rows, drawn, 1e-6, max_rows);
      for (int source = 0; source < 2; ++source) {
        const std::unique_ptr<TableBlocks> rows =
            source == 0 ? csv_blocks(csv, &drawn, 97) : npy_blocks(npy, &drawn, 7);
        // Sizes 7 and 5 keep the two NPY readers' blocks out of step. Without extremes the pointer
        // passed on is null.
        const std::unique_ptr<TableBlocks> extreme_rows =
            with_extremes ? npy_blocks(extremes, &extremes_wanted, 5) : nullptr;
        const WaveformRows got = page_rows(*rows, extreme_rows.get(), drawn, 1e-6, max_rows);
        EXPECT_EQ(got.names, expected.names);
        EXPECT_EQ(got.full_rate_from, expected.full_rate_from);
        EXPECT_EQ(got.rows_in_folder, 140u);
        EXPECT_EQ(got.pairs_before, expected.pairs_before);
        EXPECT_EQ(got.extremes_before, with_extremes);
        ASSERT_EQ(got.columns.size(), expected.columns.size());
        for (std::size_t c = 0; c < got.columns.size(); ++c) {
          EXPECT_TRUE(same_bits(got.columns[c], expected.columns[c])) << got.names[c];
        }
      }
      if (max_rows >= 4) {  // the peaks survive every bound that keeps pairs
        // Index 1 is vo in the drawn order, though it is vref in the files. A NaN compares false
        // with everything, so the searches below pass over NaN entries as long as the first value
        // is a number.
        const std::vector<double>& vo = expected.columns[1];
        EXPECT_EQ(*std::min_element(vo.begin(), vo.end()), -800.0);
        if (with_extremes) EXPECT_EQ(*std::max_element(vo.begin(), vo.end()), 900.0);
        EXPECT_LE(expected.columns[0].size(), max_rows);
      }
    }
  }
  const WaveformRows whole = page_rows(f.rows, f.extremes, drawn, 1e-6, 1000);
  // 39 intervals give two rows each and row 12 gives one, 79 in all, followed by the 100 full-rate
  // rows: 179, well under the bound of 1000.
  EXPECT_EQ(whole.columns[0].size(), 2 * 40u - 1 + 100u);  // row 12's interval is a single step
  EXPECT_EQ(whole.full_rate_from, 2 * 40u - 1);
}

}  // namespace
}  // namespace quorvane::report
