#include "report/text_report.hpp"

#include <string_view>
#include <utility>

#include "report/tree_report.hpp"
#include "util/text_pieces.hpp"

namespace quorvel::report {
namespace {

constexpr std::string_view k_path_ruler =
    "==== PATH ================================================================\n";
constexpr std::string_view k_content_ruler =
    "---- CONTENT -------------------------------------------------------------\n";
constexpr std::string_view k_closing_ruler =
    "=========================================================================\n\n";
constexpr std::string_view k_snip = "--- SNIP ---\n";

// What a preview shows of a content, found without splitting it: pieces are the texts
// between line feeds, so the first h pieces end at the h-th line feed and the last t
// begin after the t-th line feed from the end.
struct Preview {
  std::uint64_t head = 0;      // pieces in the head part
  std::uint64_t tail = 0;      // pieces in the tail part
  std::string_view head_text;  // the head pieces, the line feeds between them kept
  std::string_view tail_text;  // the tail pieces, likewise
  bool snip = false;           // pieces lie between the two parts
};

Preview plan_preview(std::string_view content, std::uint64_t head, std::uint64_t tail) {
  Preview p;
  std::size_t rest_begin = 0;  // where the first piece after the head part begins
  if (head != 0) {
    std::size_t from = 0;
    for (;;) {
      ++p.head;
      const std::size_t lf = content.find('\n', from);
      if (lf == std::string_view::npos) {
        p.head_text = content;  // every piece is in the head part: no tail part
        return p;
      }
      if (p.head == head) {
        p.head_text = content.substr(0, lf);
        rest_begin = lf + 1;
        break;
      }
      from = lf + 1;
    }
  }
  if (tail == 0) return p;
  const std::string_view rest = content.substr(rest_begin);  // at least one piece
  std::size_t before = rest.size();                          // search below this offset
  for (;;) {
    ++p.tail;
    const std::size_t lf = before == 0 ? std::string_view::npos : rest.rfind('\n', before - 1);
    if (lf == std::string_view::npos) {
      p.tail_text = rest;  // the tail part takes every piece after the head part
      return p;
    }
    if (p.tail == tail) {
      p.tail_text = rest.substr(lf + 1);
      p.snip = p.head != 0;  // pieces are left over in between
      return p;
    }
    before = lf;
  }
}

template <class Out>
void append_part(Out& out, std::string_view title, std::uint64_t count, std::string_view text) {
  out.append("--- ");
  out.append(title);
  out.append(" (");
  util::append_decimal(out, count);
  out.append(" lines) ---\n");
  out.append(text);
  out.push_back('\n');
}

template <class Out>
void append_preview(Out& out, const Preview& p) {
  if (p.head != 0) append_part(out, "HEAD", p.head, p.head_text);
  if (p.snip) out.append(k_snip);
  if (p.tail != 0) append_part(out, "TAIL", p.tail, p.tail_text);
}

template <class Out>
void append_body(Out& out, const scan::Entry& e, std::uint64_t head, std::uint64_t tail,
                 bool full) {
  if (e.is_binary) {
    out.append("[binary file skipped]\n");
  } else if (!e.content) {
    out.append("[no content]");
    if (e.error) {
      out.push_back(' ');
      out.append(*e.error);
    }
    out.push_back('\n');
  } else if (full) {
    out.append(*e.content);
    if (e.content->empty() || e.content->back() != '\n') out.push_back('\n');
  } else {
    append_preview(out, plan_preview(*e.content, head, tail));
  }
}

template <class Out>
void append_block(Out& out, const scan::Entry& e, std::uint64_t head, std::uint64_t tail,
                  bool full) {
  out.append(k_path_ruler);
  out.append(e.rel_path);
  out.push_back('\n');
  out.append(k_content_ruler);
  out.append("[meta] bytes=");
  util::append_decimal(out, e.size_bytes);
  out.append(" lines=");
  util::append_decimal(out, e.line_count);
  out.append(" max_line_len=");
  util::append_decimal(out, e.max_line_len);
  out.append(" total_chars=");
  util::append_decimal(out, e.total_chars);
  out.append(" binary=");
  out.append(util::bool_text(e.is_binary));
  out.append(" truncated=");
  out.append(util::bool_text(e.truncated));
  if (e.error) {
    out.append(" error=");
    out.append(*e.error);
  }
  out.append("\n\n");
  append_body(out, e, head, tail, full);
  out.push_back('\n');
  out.append(k_closing_ruler);
}

}  // namespace

util::Result<std::string> render_text(const scan::ScanResult& result, std::uint64_t head,
                                      std::uint64_t tail, bool full) {
  if (auto readable = result.require(text_report_reads(head, tail, full)); !readable)
    return std::move(readable).error();
  std::string out;
  if (auto drawn = append_tree(result, out); !drawn) return std::move(drawn).error();
  if (!shows_content(head, tail, full)) return out;
  // Reserve the whole files section at once: with --full it holds every text file's content,
  // and growing by doubling would copy it several times over.
  // The size is counted by the same code that then writes it.
  util::LengthCounter section;
  section.append("\nFILES\n");
  for (const scan::Entry& e : result.entries())
    if (scan::kind(e) == scan::EntryKind::file) append_block(section, e, head, tail, full);
  out.reserve(out.size() + section.length);
  out.append("\nFILES\n");
  for (const scan::Entry& e : result.entries())
    if (scan::kind(e) == scan::EntryKind::file) append_block(out, e, head, tail, full);
  return out;
}

}  // namespace quorvel::report
