/*
 * Drives ProgressLine through a terminal held in memory with a clock moved by hand, so no test
 * sleeps or touches a real stream. The lambdas it hands over append whatever the line writes to a
 * string, and the tests compare either those raw bytes or the screen that screen_lines makes of
 * them. Time is advanced before a step, since a step reads the clock once to decide whether to
 * draw. Two closing tests cover a line without a terminal and the unit formatting.
 */
#include "main/progress.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "support/screen.hpp"

namespace quorvel::cli {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testing::screen_lines;

// A terminal of the test's own: what was written, how wide it is, and a clock the test
// moves.
struct FakeTerminal {
  std::string bytes;
  std::optional<std::uint32_t> columns = 100;
  ProgressLine::Clock::time_point now{};

  // The lambdas capture this object, so it must stay in place and outlive the line, whose
  // destructor may still write through them. Each test therefore declares it first. `standing` is
  // left empty, which the line accepts and skips.
  ProgressLine::Terminal terminal() {
    return {.write = [this](std::string_view b) { bytes.append(b); },
            .columns = [this] { return columns; },
            .now = [this] { return now; }};
  }
};

void walk(ProgressLine& line, std::uint64_t objects, std::uint64_t bytes) {
  // The counters go up before the step runs, because a redraw reads them at once. The line must
  // have been given a terminal: only that constructor sets `on_step`.
  line.scan_counters().objects += objects;
  line.scan_counters().bytes += bytes;
  line.scan_counters().on_step();
}

TEST(ProgressLineTest, AppearsOnlyAfterHalfASecondAndRedrawsAtMostFourTimesASecond) {
  FakeTerminal t;
  ProgressLine line(t.terminal());
  // 49 steps end at 490 ms, just short of the half second; the step after them, at 510 ms, is the
  // fiftieth and the first to draw.
  for (int ms = 0; ms < 490; ms += 10) {
    t.now += 10ms;
    walk(line, 1, 1000);
  }
  EXPECT_EQ(t.bytes, "");
  t.now += 20ms;
  walk(line, 1, 1000);
  EXPECT_THAT(screen_lines(t.bytes), ElementsAre("quorvel: scanning: 50 objects, 50.0 kB"));
  // Two seconds of steps every ten milliseconds: eight redraws.
  const std::size_t before = t.bytes.size();
  // The first draw was at 510 ms, so redraws fall at 760, 1010 and so on up to 2510 ms. The last
  // one coincides with the final step, which is why the screen shows all 250 objects.
  for (int ms = 0; ms < 2000; ms += 10) {
    t.now += 10ms;
    walk(line, 1, 1000);
  }
  const std::string later = t.bytes.substr(before);
  // A draw writes exactly one carriage return, at its start, so counting them counts redraws.
  EXPECT_EQ(std::count(later.begin(), later.end(), '\r'), 8);
  EXPECT_THAT(screen_lines(t.bytes), ElementsAre("quorvel: scanning: 250 objects, 250.0 kB"));
}

TEST(ProgressLineTest, MakesWayForAWarningAndComesBackBelowIt) {
  FakeTerminal t;
  ProgressLine line(t.terminal());
  t.now += 600ms;
  walk(line, 1200, 3'400'000);
  line.warning("[quorvel] walk error: first\n");
  EXPECT_THAT(screen_lines(t.bytes), ElementsAre("[quorvel] walk error: first",
                                                 "quorvel: scanning: 1200 objects, 3.4 MB"));
  line.erase();
  line.warning("[quorvel] walk error: second\n");
  // Once blanked out, the line stays away until the next step draws it.
  EXPECT_THAT(screen_lines(t.bytes),
              ElementsAre("[quorvel] walk error: first", "[quorvel] walk error: second"));
}

TEST(ProgressLineTest, AWarningBeforeTheLineIsShownIsWrittenAlone) {
  FakeTerminal t;
  ProgressLine line(t.terminal());
  // With nothing drawn there is nothing to blank, so not even a carriage return may precede the
  // warning; hence the comparison of raw bytes.
  line.warning("[quorvel] walk error: early\n");
  EXPECT_EQ(t.bytes, "[quorvel] walk error: early\n");
}

TEST(ProgressLineTest, LeavesNothingOnTheScreenOnceErasedOrDestroyed) {
  FakeTerminal t;
  {
    ProgressLine line(t.terminal());
    t.now += 1s;
    walk(line, 123456, 7'890'000'000);
    EXPECT_THAT(t.bytes, Not(IsEmpty()));
  }
  EXPECT_THAT(screen_lines(t.bytes), IsEmpty());
  // The cursor is back at the start of the line: what follows lands where the line was.
  t.bytes += "quorvel summary\n";
  EXPECT_THAT(screen_lines(t.bytes), ElementsAre("quorvel summary"));
}

TEST(ProgressLineTest, ExportShowsRowsOfTheTotalTheRateAndTheTimeLeft) {
  FakeTerminal t;
  ProgressLine line(t.terminal());
  t.now += 700ms;
  line.start_export(9000);
  EXPECT_THAT(screen_lines(t.bytes), ElementsAre("quorvel: exporting: 0 of 9000 rows"));
  // 1000 rows in 4 s is 250 rows/s, and the 8000 left take 32 s.
  t.now += 4s;
  line.row_written(1000);
  EXPECT_THAT(screen_lines(t.bytes),
              ElementsAre("quorvel: exporting: 1000 of 9000 rows, 250 rows/s, 32 s left"));
  // The rate is the average since the export began: 1400 rows in 40 s is 35 rows/s. The 7600 left
  // need 217.1 s, rounded up to 218 s, or 3 min 38 s.
  t.now += 36s;
  line.row_written(1400);
  EXPECT_THAT(screen_lines(t.bytes),
              ElementsAre("quorvel: exporting: 1400 of 9000 rows, 35 rows/s, 3 min 38 s left"));
}

TEST(ProgressLineTest, NeverWrapsOnANarrowTerminal) {
  FakeTerminal t;
  t.columns = 20;
  ProgressLine line(t.terminal());
  t.now += 1s;
  walk(line, 5, 5);
  EXPECT_THAT(screen_lines(t.bytes), ElementsAre("quorvel: scanning:"));  // 19 columns
  t.columns = std::nullopt;  // unknown: an ordinary width is assumed
  t.now += 1s;
  line.start_export(100000000000);
  t.now += 2s;
  line.row_written(3);
  const std::vector<std::string> shown = screen_lines(t.bytes);
  ASSERT_EQ(shown.size(), 1U);
  // The assumed width is 80 columns, and the line stops one short of it.
  EXPECT_LE(shown[0].size(), 79U);
  EXPECT_THAT(shown[0], HasSubstr("3 of 100000000000 rows"));
}

// The cells written on the terminal's last line, up to the last one that is not blank.
std::size_t last_line_width(const std::string& bytes) {
  const std::size_t start = bytes.rfind('\n') == std::string::npos ? 0 : bytes.rfind('\n') + 1;
  std::string cells;
  std::size_t at = 0;
  for (std::size_t i = start; i < bytes.size(); ++i) {
    // A carriage return moves the cursor without clearing anything: "abcd", a return and "xy"
    // leave "xycd", four cells wide.
    if (bytes[i] == '\r') {
      at = 0;
      continue;
    }
    // `at` never passes the end of `cells`, so one added cell is always enough.
    if (at == cells.size()) cells.push_back(' ');
    cells[at++] = bytes[i];
  }
  const std::size_t last = cells.find_last_not_of(' ');
  return last == std::string::npos ? 0 : last + 1;
}

// Whoever blanks the line on an interrupt is told, before and after every write, a width
// that covers whatever stands on the line at that moment, and 0 once it is blanked out.
TEST(ProgressLineTest, TellsAWidthThatCoversTheLineAtEveryMoment) {
  FakeTerminal t;
  std::size_t standing = 0;
  std::vector<std::string> uncovered;
  ProgressLine::Terminal terminal = t.terminal();
  terminal.write = [&](std::string_view b) {
    const std::size_t before = last_line_width(t.bytes);
    t.bytes.append(b);
    const std::size_t after = last_line_width(t.bytes);
    // The width told before a write must cover the line both as it was and as it becomes, since an
    // interrupt may come at either side of the write.
    if (standing < std::max(before, after))
      uncovered.push_back("write of " + std::to_string(b.size()) + " bytes with width " +
                          std::to_string(standing));
  };
  std::vector<std::size_t> told;
  terminal.standing = [&](std::size_t width) {
    standing = width;
    told.push_back(width);
    if (width < last_line_width(t.bytes)) uncovered.push_back("told " + std::to_string(width));
  };
  {
    ProgressLine line(std::move(terminal));
    t.now += 1s;
    line.start_export(100000);
    t.now += 2s;
    line.row_written(50000);
    // The warning is written while the told width is 0. That passes because it ends in a line
    // feed, which leaves the last line empty.
    line.warning("[quorvel] walk error: x\n");
    t.now += 1s;
    line.row_written(99999);
    line.erase();
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), 0U);
    t.now += 1s;
    // Draws once more after the erase, so that the destructor has a line to blank and a 0 to tell.
    line.row_written(100000);
    EXPECT_GT(standing, 0U);
  }
  EXPECT_THAT(uncovered, IsEmpty());
  EXPECT_EQ(standing, 0U) << "not told the line went when it was destroyed";
}

TEST(ProgressLineTest, ALineThatIsNotEnabledDoesNothing) {
  ProgressLine line;
  EXPECT_FALSE(line.enabled());
  line.scan_counters().objects += 5;
  line.warning("[quorvel] walk error: x\n");
  line.start_export(3);
  line.row_written(1);
  line.erase();
}

TEST(HumanUnitsTest, BytesAndDurations) {
  EXPECT_EQ(human_bytes(0), "0 B");
  EXPECT_EQ(human_bytes(999), "999 B");
  EXPECT_EQ(human_bytes(1000), "1.0 kB");
  // Tenths are cut off, not rounded: 999,999 left over in steps of 100,000 gives 9, so this never
  // reads "2.0 MB".
  EXPECT_EQ(human_bytes(1'999'999), "1.9 MB");
  EXPECT_EQ(human_bytes(386'000'000'000), "386.0 GB");
  EXPECT_EQ(human_bytes(std::numeric_limits<std::uint64_t>::max()), "18.4 EB");
  EXPECT_EQ(human_duration(0), "0 s");
  EXPECT_EQ(human_duration(59), "59 s");
  EXPECT_EQ(human_duration(65), "1 min 05 s");
  // From an hour up the seconds are dropped, here the 9.
  EXPECT_EQ(human_duration(3600 * 2 + 7 * 60 + 9), "2 h 07 min");
}

}  // namespace
}  // namespace quorvel::cli
