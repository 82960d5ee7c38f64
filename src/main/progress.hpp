#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "scan/scan_progress.hpp"

namespace quorvel::cli {

// One line on the terminal that tells how far a long scan or export has come. It appears
// only once the work has taken half a second, is redrawn at most four times a second, and
// is blanked out before anything else is written and when the run ends, so the terminal
// ends up holding exactly what it would hold without it. The line is drawn and blanked
// with carriage returns and spaces alone, which every terminal and console understands.
class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;

  // Where the line goes: its bytes, the terminal's width (nothing when unknown) and the
  // time now; and, when given, who must know how wide a line may stand on the terminal
  // at any moment (0 for none), so that an interrupt can blank it out.
  struct Terminal {
    std::function<void(std::string_view)> write;
    std::function<std::optional<std::uint32_t>()> columns;
    std::function<Clock::time_point()> now;
    std::function<void(std::size_t)> standing{};
  };

  static constexpr Clock::duration k_first_after = std::chrono::milliseconds(500);
  static constexpr Clock::duration k_redraw_every = std::chrono::milliseconds(250);

  // A line that is never drawn: every call below does nothing.
  ProgressLine() = default;
  // A line drawn on this terminal; the work starts now.
  explicit ProgressLine(Terminal terminal);
  // Drawn on standard error when that is a terminal and TERM is not "dumb", else never.
  // While it can be drawn, Ctrl-C and the termination and hang-up signals blank it out
  // before they end the process.
  static ProgressLine on_standard_error();

  // The scan's step callback points back at this object, so it stays where it was made.
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine() { erase(); }

  [[nodiscard]] bool enabled() const { return terminal_.has_value(); }

  // The counters for the scan to bump; its steps redraw the line.
  scan::ScanProgress& scan_counters() { return scan_; }
  void scan_step();
  // A whole warning line: the progress line makes way for it and comes back below it.
  void warning(std::string_view line);
  // The export of `total` rows begins; then each committed row is told.
  void start_export(std::uint64_t total);
  void row_written(std::uint64_t written);
  // Blanks the line out, leaving the cursor where the line began.
  void erase();

 private:
  void maybe_draw(Clock::time_point now);
  [[nodiscard]] std::string text(Clock::time_point now) const;
  void draw(std::string line);
  void tell_standing(std::size_t width) const;

  std::optional<Terminal> terminal_;
  Clock::time_point started_{};
  std::optional<Clock::time_point> drawn_at_;
  std::size_t drawn_width_ = 0;  // characters on the terminal now
  scan::ScanProgress scan_;
  bool exporting_ = false;
  Clock::time_point export_started_{};
  std::uint64_t total_rows_ = 0;
  std::uint64_t written_rows_ = 0;
};

// "1.5 MB": a byte count for people, in powers of 1000.
std::string human_bytes(std::uint64_t bytes);
// "42 s", "3 min 05 s", "2 h 07 min".
std::string human_duration(std::uint64_t seconds);

}  // namespace quorvel::cli
