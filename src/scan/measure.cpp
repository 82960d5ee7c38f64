#include "scan/measure.hpp"

#include "util/ascii_scan.hpp"
#include "util/utf8.hpp"

namespace quorvel::scan {

TextMeasure measure_decoded(std::string_view bytes, bool* well_formed) {
  TextMeasure m;
  bool valid = true;
  if (!bytes.empty()) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    std::uint64_t line = 0;  // scalar values so far on the current line
    const auto end_line = [&] {
      ++m.line_count;
      m.total_chars += line;
      if (line > m.max_line_len) m.max_line_len = line;
      line = 0;
    };
    for (;;) {
      // ASCII other than a line feed is one scalar value per byte: skip it a block at a time.
      while (static_cast<std::size_t>(end - p) >= util::k_scan_block) {
        const std::size_t k = util::first_line_feed_or_non_ascii(p);
        line += k;
        p += k;
        if (k != util::k_scan_block) break;
      }
      while (p < end && *p < 0x80 && *p != '\n') {
        ++line;
        ++p;
      }
      if (p == end) break;
      if (*p == '\n') {
        end_line();
        ++p;
        continue;
      }
      // One scalar value per well-formed sequence and per maximal ill-formed subpart;
      // for valid text that is the number of bytes that are not continuation bytes.
      do {
        const util::Utf8Step step = util::utf8_step(p, end);
        valid = valid && step.well_formed;
        ++line;
        p += step.length;
      } while (p < end && *p >= 0x80);
    }
    end_line();  // the piece after the last line feed is a line too
  }
  if (well_formed != nullptr) *well_formed = valid;
  return m;
}

}  // namespace quorvel::scan
