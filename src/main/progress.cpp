#include "main/progress.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/interrupt.hpp"
#include "platform/process.hpp"
#include "platform/streams.hpp"
#include "platform/terminal.hpp"

namespace quorvel::cli {
namespace {

// Without a known width the line stays within the narrowest common terminal.
constexpr std::uint32_t k_assumed_columns = 80;

std::string two_digits(std::uint64_t value) {
  return (value < 10 ? "0" : "") + std::to_string(value);
}

// Rows per second: whole numbers from ten up, one decimal below.
std::string human_rate(double per_second) {
  if (per_second >= 10) return std::to_string(static_cast<std::uint64_t>(per_second + 0.5));
  const auto tenths = static_cast<std::uint64_t>(per_second * 10 + 0.5);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

}  // namespace

std::string human_bytes(std::uint64_t bytes) {
  static constexpr const char* k_units[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
  if (bytes < 1000) return std::to_string(bytes) + " B";
  std::uint64_t unit = 1000;
  std::size_t index = 0;
  while (index + 1 < std::size(k_units) && bytes / unit >= 1000) {
    unit *= 1000;
    ++index;
  }
  const std::uint64_t tenths = bytes % unit / (unit / 10);
  return std::to_string(bytes / unit) + "." + std::to_string(tenths) + " " + k_units[index];
}

std::string human_duration(std::uint64_t seconds) {
  if (seconds < 60) return std::to_string(seconds) + " s";
  if (seconds < 3600)
    return std::to_string(seconds / 60) + " min " + two_digits(seconds % 60) + " s";
  return std::to_string(seconds / 3600) + " h " + two_digits(seconds % 3600 / 60) + " min";
}

ProgressLine::ProgressLine(Terminal terminal) : terminal_(std::move(terminal)) {
  started_ = terminal_->now();
  scan_.on_step = [this] { scan_step(); };
}

ProgressLine ProgressLine::on_standard_error() {
  if (!platform::is_terminal(platform::Stream::error)) return ProgressLine();
  if (platform::environment_variable("TERM") == std::optional<std::string>("dumb"))
    return ProgressLine();
  return ProgressLine(Terminal{
      .write =
          [](std::string_view bytes) {
            // A terminal that takes nothing more must not change the run's outcome.
            (void)platform::write_all(platform::Stream::error, bytes);
          },
      .columns = [] { return platform::terminal_columns(platform::Stream::error); },
      .now = [] { return Clock::now(); },
      // Lives as long as the line: the signals do what they did before once it is gone.
      .standing = [blanking = std::make_shared<platform::LineBlankedOnInterrupt>()](
                      std::size_t width) { blanking->set_width(width); },
  });
}

void ProgressLine::scan_step() {
  if (terminal_) maybe_draw(terminal_->now());
}

void ProgressLine::warning(std::string_view line) {
  if (!terminal_) return;
  const bool shown = drawn_width_ > 0;
  erase();
  terminal_->write(line);
  if (shown) {
    const Clock::time_point now = terminal_->now();
    draw(text(now));
    drawn_at_ = now;
  }
}

void ProgressLine::start_export(std::uint64_t total) {
  if (!terminal_) return;
  exporting_ = true;
  total_rows_ = total;
  written_rows_ = 0;
  export_started_ = terminal_->now();
  // Say at once that the work has moved on, even within the redraw interval: the first
  // row may wait for another process's lock.
  drawn_at_.reset();
  maybe_draw(export_started_);
}

void ProgressLine::row_written(std::uint64_t written) {
  if (!terminal_) return;
  written_rows_ = written;
  maybe_draw(terminal_->now());
}

void ProgressLine::erase() {
  if (!terminal_ || drawn_width_ == 0) return;
  std::string blank = "\r";
  blank.append(drawn_width_, ' ');
  blank.push_back('\r');
  terminal_->write(blank);
  drawn_width_ = 0;
  tell_standing(0);
}

void ProgressLine::tell_standing(std::size_t width) const {
  if (terminal_->standing) terminal_->standing(width);
}

void ProgressLine::maybe_draw(Clock::time_point now) {
  if (now - started_ < k_first_after) return;
  if (drawn_at_ && now - *drawn_at_ < k_redraw_every) return;
  draw(text(now));
  drawn_at_ = now;
}

std::string ProgressLine::text(Clock::time_point now) const {
  if (!exporting_) {
    return "quorvel: scanning: " + std::to_string(scan_.objects.load(std::memory_order_relaxed)) +
           " objects, " + human_bytes(scan_.bytes.load(std::memory_order_relaxed));
  }
  std::string line = "quorvel: exporting: " + std::to_string(written_rows_) + " of " +
                     std::to_string(total_rows_) + " rows";
  const double seconds = std::chrono::duration<double>(now - export_started_).count();
  // A rate needs a second of history to mean anything.
  if (written_rows_ > 0 && seconds >= 1.0) {
    const double rate = static_cast<double>(written_rows_) / seconds;
    const double left = static_cast<double>(total_rows_ - std::min(written_rows_, total_rows_));
    line += ", " + human_rate(rate) + " rows/s, " +
            human_duration(static_cast<std::uint64_t>(left / rate + 0.999)) + " left";
  }
  return line;
}

void ProgressLine::draw(std::string line) {
  // One column short of the width, so the line never wraps and a carriage return always
  // brings the cursor back to its start.
  const std::uint32_t columns = terminal_->columns().value_or(k_assumed_columns);
  line.resize(std::min<std::size_t>(line.size(), columns > 0 ? columns - 1 : 0));
  std::string bytes = "\r" + line;
  if (line.size() < drawn_width_) bytes.append(drawn_width_ - line.size(), ' ');
  // An interrupt in the middle of the write may find the wider of the two lines there.
  tell_standing(std::max(drawn_width_, line.size()));
  terminal_->write(bytes);
  drawn_width_ = line.size();
  tell_standing(drawn_width_);
}

}  // namespace quorvel::cli
