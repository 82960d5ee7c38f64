/*
 * Builds the text of an error and writes it to standard error. report_error sends what
 * format_error_report lays out, and turns to report_out_of_memory when an allocation fails on the
 * way.
 */
#include "main/error_report.hpp"

#include <cstdio>
#include <new>
#include <string_view>

#include "platform/streams.hpp"
#include "scan/content.hpp"

namespace quorvel::cli {
namespace {

void append_indented(std::string& out, std::string_view message, std::string_view indent) {
  for (const char c : message) {
    out.push_back(c);
    // Only text after a line feed is indented here; the caller has already placed the first line.
    if (c == '\n') out.append(indent);
  }
}

}  // namespace

std::string format_error_report(const util::Error& error) {
  std::string out = "Error: ";
  out.append(error.message());
  const auto causes = error.causes();
  if (!causes.empty()) {
    out.append("\n\nCaused by:");
    if (causes.size() == 1) {
      out.append("\n    ");
      append_indented(out, causes.front(), "    ");
    } else {
      for (std::size_t i = 0; i < causes.size(); ++i) {
        char number[32];
        // Five columns, a colon and a space match the seven-space continuation indent. Even a
        // 20-digit index fits in the 32 bytes.
        std::snprintf(number, sizeof number, "\n%5zu: ", i);
        out.append(number);
        append_indented(out, causes[i], "       ");
      }
    }
  }
  out.push_back('\n');
  return out;
}

void report_error(const util::Error& error) {
  try {
    (void)platform::write_all(platform::Stream::error, format_error_report(error));
  } catch (const std::bad_alloc&) {
    report_out_of_memory();
  }
}

void report_out_of_memory() noexcept {
  try {
    // The pieces are written one by one because joining them could allocate.
    for (const std::string_view piece :
         {std::string_view("Error: "), scan::k_out_of_memory, std::string_view("\n")}) {
      (void)platform::write_all(platform::Stream::error, piece);
    }
  } catch (const std::bad_alloc&) {
    // A failed write's error could not be built either; there is no one left to tell.
  }
}

}  // namespace quorvel::cli
