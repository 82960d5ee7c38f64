#include "main/run.hpp"

#include "platform/fs.hpp"
#include "platform/native_string.hpp"
#include "platform/streams.hpp"
#include "report/csv_report.hpp"
#include "report/text_report.hpp"
#include "report/tree_report.hpp"
#include "scan/scan.hpp"
#include "store/sqlite_store.hpp"

namespace quorvel::cli {
namespace {

// Only the text report with a preview and the database read file content; every other
// consumer prints counts alone, so the scan need not keep any text.
bool needs_content(const Args& args, OutputFormat format) {
  if (format == OutputFormat::sqlite) return true;
  return format == OutputFormat::text && (args.head != 0 || args.tail != 0 || args.full);
}

}  // namespace

OutputFormat effective_format(const Args& args) {
  if (args.format == OutputFormat::tree && (args.head != 0 || args.full || args.tail != 0))
    return OutputFormat::text;
  return args.format;
}

util::Status run(const Args& args) {
  const OutputFormat format = effective_format(args);
  scan::ScanOptions options;
  options.include_hidden = args.include_hidden;
  options.depth = args.depth;
  options.max_bytes = args.max_bytes;
  options.keep_content = needs_content(args, format);
  options.keep_abs_paths = format == OutputFormat::sqlite;
  options.build_tree_index = format == OutputFormat::tree || format == OutputFormat::text;
  auto scanned = scan::scan(args.path, options);
  if (!scanned)
    return std::move(scanned).error().wrap("scan failed for path: " + platform::to_text(args.path));
  const scan::ScanResult& result = *scanned;

  std::string text;
  switch (format) {
    case OutputFormat::tree:
      text = report::render_tree(result);
      break;
    case OutputFormat::text:
      text = report::render_text(result, args.head, args.tail, args.full);
      break;
    case OutputFormat::csv: {
      auto table = report::render_csv(result.entries);
      if (!table) return std::move(table).error();
      text = std::move(*table);
      break;
    }
    case OutputFormat::sqlite: {
      if (!args.db) return util::Error("--db is required when using --format sqlite");
      auto exported =
          store::export_sqlite(*args.db, args.path, args.include_hidden, args.depth, result);
      if (!exported) return std::move(exported).error();
      // Writing the summary over the database would destroy every run it holds.
      if (args.out && platform::same_file(*args.out, *args.db))
        return util::Error("the output file is the database given with --db")
            .wrap("failed writing " + platform::to_text(*args.out));
      text = store::sqlite_summary(result);
      break;
    }
  }
  return write_output(text, args.out);
}

util::Status write_output(std::string_view text, const std::optional<platform::NativeString>& out) {
  if (!out) {
    // Written with one system-level write loop, so nothing is buffered that would still
    // need a flush; a reader that closed the pipe shows up here as EPIPE.
    return platform::write_all(platform::Stream::output, text);
  }
  auto written = platform::write_file(*out, text);
  if (!written) return std::move(written).error().wrap("failed writing " + platform::to_text(*out));
  return {};
}

}  // namespace quorvel::cli
