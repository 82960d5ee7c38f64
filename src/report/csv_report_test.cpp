/*
 * Checks the CSV table byte for byte against text spelled out or built by hand in each test.
 * Entries are filled in directly, without a scan, then rendered with render_csv, and
 * csv_report_size must give the length of what was rendered. The last test takes the table
 * rendered without a pool as the reference for the same table rendered on pools of several sizes.
 */
#include "report/csv_report.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "util/parallel.hpp"

namespace quorvel::report {
namespace {

constexpr std::string_view k_header =
    "rel_path,kind,size_bytes,line_count,max_line_len,total_chars,is_binary,truncated,error\n";

TEST(CsvReportTest, MatchesTheDocumentedExample) {
  std::vector<scan::Entry> entries(2);
  entries[0].rel_path = ".";
  entries[0].is_dir = true;
  // The comma in the name forces quotes around that field; the space alone would not.
  entries[1].rel_path = "notes, old.txt";
  entries[1].is_file = true;
  entries[1].size_bytes = 11;
  entries[1].line_count = 2;
  entries[1].max_line_len = 5;
  entries[1].total_chars = 9;
  const scan::EntryList list(std::move(entries));
  const auto table = render_csv(list);
  ASSERT_TRUE(table);
  EXPECT_EQ(*table, std::string(k_header) +
                        ".,dir,0,0,0,0,false,false,\n"
                        "\"notes, old.txt\",file,11,2,5,9,false,false,\n");
  EXPECT_EQ(csv_report_size(list), table->size());
}

TEST(CsvReportTest, WritesEveryKindFlagAndErrorInItsColumn) {
  std::vector<scan::Entry> entries(5);
  entries[0].rel_path = "bin";
  entries[0].is_file = true;
  entries[0].is_binary = true;
  entries[0].truncated = true;
  // The largest 64-bit count, 20 digits, would come out wrong if it passed through a signed or
  // narrower type.
  entries[0].size_bytes = std::numeric_limits<std::uint64_t>::max();
  entries[1].rel_path = "link";
  entries[1].is_symlink = true;
  // With none of the directory, file or symlink flags set, the kind falls through to "other".
  entries[2].rel_path = "pipe";
  entries[3].rel_path = "say \"x\"";
  entries[3].is_file = true;
  // A line break inside a field is kept as it is within quotes, while the record itself ends with
  // a bare line feed.
  entries[3].error = "read error: line one\r\nline two";
  // A leading space, a semicolon, a tab and bytes above ASCII are written without quotes.
  entries[4].rel_path = " caf\xC3\xA9;\t";
  entries[4].is_dir = true;
  const scan::EntryList list(std::move(entries));
  const auto table = render_csv(list);
  ASSERT_TRUE(table);
  EXPECT_EQ(*table, std::string(k_header) +
                        "bin,file,18446744073709551615,0,0,0,true,true,\n"
                        "link,symlink,0,0,0,0,false,false,\n"
                        "pipe,other,0,0,0,0,false,false,\n"
                        "\"say \"\"x\"\"\",file,0,0,0,0,false,false,"
                        "\"read error: line one\r\nline two\"\n"
                        " caf\xC3\xA9;\t,dir,0,0,0,0,false,false,\n");
  EXPECT_EQ(csv_report_size(list), table->size());
}

TEST(CsvReportTest, CountsOfEveryWidthAreWrittenWholeAndCounted) {
  // Every width of a count, from both sides of each power of ten, in each count column:
  // the table made in one allocation of its counted length must hold every digit.
  std::vector<scan::Entry> entries;
  std::string expected(k_header);
  std::uint64_t value = 0;
  // Each round adds three rows around one power of ten: 0, 1, 2 for 1, then 9, 10, 11 for 10,
  // where the width changes from one digit to two.
  for (std::uint64_t ten = 1;; ten *= 10) {
    for (const std::uint64_t count : {ten - 1, ten, ten + 1}) {
      scan::Entry& e = entries.emplace_back();
      e.rel_path = "f" + std::to_string(entries.size());
      e.is_file = true;
      e.size_bytes = count;
      e.line_count = value++;
      e.max_line_len = count / 3;
      // Counting down from the maximum keeps this column at 19 or 20 digits while the sizes are
      // still short.
      e.total_chars = std::numeric_limits<std::uint64_t>::max() - count;
      expected += e.rel_path + ",file," + std::to_string(e.size_bytes) + "," +
                  std::to_string(e.line_count) + "," + std::to_string(e.max_line_len) + "," +
                  std::to_string(e.total_chars) + ",false,false,\n";
    }
    // Stops before the multiplication could wrap: 10^18 is below a tenth of the maximum, so 10^19
    // still gets its rows, and then the loop ends after 60 rows.
    if (ten > std::numeric_limits<std::uint64_t>::max() / 10) break;
  }
  const scan::EntryList list(std::move(entries));
  const auto table = render_csv(list);
  ASSERT_TRUE(table);
  EXPECT_EQ(*table, expected);
  EXPECT_EQ(csv_report_size(list), table->size());
}

TEST(CsvReportTest, NoEntriesGiveTheHeaderAlone) {
  const auto table = render_csv(scan::EntryList());
  ASSERT_TRUE(table);
  EXPECT_EQ(*table, k_header);
  EXPECT_EQ(csv_report_size({}), k_header.size());
}

TEST(CsvReportTest, ALongTableWrittenInPartsOnThreadsIsTheTableWrittenInOne) {
  // Rows of unequal lengths (quoted names, errors, long counts), and a count that no
  // number of parts divides evenly.
  std::vector<scan::Entry> entries(30'011);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    scan::Entry& e = entries[i];
    // Every seventh name needs quoting and doubled quotes: row 7 is d0/say "hi", 7, while row 8 is
    // the plain d0/f8.
    e.rel_path =
        "d" + std::to_string(i / 100) + (i % 7 == 0 ? "/say \"hi\", " : "/f") + std::to_string(i);
    e.is_file = i % 3 != 0;
    e.is_dir = i % 3 == 0;
    e.size_bytes = i * 1'000'003;
    e.line_count = i % 11;
    // The error's tail runs from 0 to 49 letters, so row 13 adds 13 of them and row 650 none.
    if (i % 13 == 0) e.error = "read error: " + std::string(i % 50, 'x');
  }
  const scan::EntryList list(std::move(entries));
  const auto whole = render_csv(list);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->size(), csv_report_size(list));
  // No name or error here holds a line feed, so counting them counts records: 30,011 rows and the
  // header.
  EXPECT_EQ(static_cast<std::size_t>(std::count(whole->begin(), whole->end(), '\n')),
            list.size() + 1);
  for (const std::size_t threads : {2u, 3u, 8u, 16u}) {
    util::ThreadPool pool(threads, std::size_t{1} << 20, false);
    const auto parts = render_csv(list, &pool);
    ASSERT_TRUE(parts);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both whole tables on a mismatch.
    EXPECT_TRUE(*parts == *whole) << threads << " threads";
  }
}

}  // namespace
}  // namespace quorvel::report
