#include "main/run.hpp"

#include <new>
#include <optional>
#include <string>

#include "main/progress.hpp"
#include "platform/fs.hpp"
#include "platform/limits.hpp"
#include "platform/native_string.hpp"
#include "platform/streams.hpp"
#include "report/csv_report.hpp"
#include "report/text_report.hpp"
#include "report/tree_report.hpp"
#include "scan/content.hpp"
#include "scan/plan.hpp"
#include "scan/scan.hpp"
#include "store/database_path.hpp"
#include "store/sqlite_store.hpp"
#include "util/parallel.hpp"
#include "util/tuning.hpp"

namespace quorvel::cli {

OutputFormat effective_format(const Args& args) {
  if (args.format == OutputFormat::tree && report::shows_content(args.head, args.tail, args.full))
    return OutputFormat::text;
  return args.format;
}

scan::ScanOptions scan_options_for(const Args& args) {
  scan::ScanOptions options;
  options.include_hidden = args.include_hidden;
  options.depth = args.depth;
  options.max_bytes = args.max_bytes;
  // Each consumer names what it reads and refuses a result without it; the scan keeps
  // exactly that, so memory follows what the run's consumer needs.
  switch (effective_format(args)) {
    case OutputFormat::tree:
      options.parts = report::k_tree_report_reads;
      break;
    case OutputFormat::text:
      options.parts = report::text_report_reads(args.head, args.tail, args.full);
      break;
    case OutputFormat::csv:
      options.parts = report::k_csv_report_reads;
      break;
    case OutputFormat::sqlite:
      options.parts = store::k_export_reads;
      break;
  }
  return options;
}

namespace {

// The file that the --db name opens, in native form; nothing when it opens none (or has
// no UTF-8 form, which no database can be opened by).
std::optional<platform::NativeString> database_file(const platform::NativeString& db) {
  const std::optional<std::string> name = platform::exact_utf8(db);
  if (!name) return std::nullopt;
  const std::optional<std::string> file = store::database_file_path(*name);
  if (!file) return std::nullopt;
  return platform::from_text(*file);
}

// The database export and the summary it leaves as the run's text.
util::Result<std::string> export_and_summarise(const Args& args, const scan::ScanResult& result,
                                               ProgressLine& progress) {
  if (!args.db) return util::Error("--db is required when using --format sqlite");
  // Built before the database is written, so that nothing is left to allocate after.
  std::string summary = store::sqlite_summary(result);
  const std::optional<platform::NativeString> db_file = database_file(*args.db);
  store::RowWritten on_row;
  if (progress.enabled()) {
    progress.start_export(result.entries().size());
    on_row = [&progress](std::uint64_t written) { progress.row_written(written); };
  }
  auto exported =
      store::export_sqlite(*args.db, args.path, args.include_hidden, args.depth, result, on_row);
  if (!exported) return std::move(exported).error();
  // Writing the summary over the database would destroy every run it holds. Compared
  // once the export has created the file, as the file the name opens (it may be a URI).
  if (args.out && db_file && platform::same_file(*args.out, *db_file))
    return util::Error("the output file is the database given with --db")
        .wrap("failed writing " + platform::to_text(*args.out));
  return summary;
}

// The text of the run's format for the scan's result.
util::Result<std::string> produce_text(const Args& args, const scan::ScanResult& result,
                                       util::ThreadPool& pool, ProgressLine& progress) {
  switch (effective_format(args)) {
    case OutputFormat::tree:
      return report::render_tree(result, &pool);
    case OutputFormat::text:
      return report::render_text(result, args.head, args.tail, args.full);
    case OutputFormat::csv:
      return report::render_csv(result.entries(), &pool);
    case OutputFormat::sqlite:
      break;
  }
  return export_and_summarise(args, result, progress);
}

util::Status scan_and_write(const Args& args, std::optional<scan::ScanResult>* kept) {
  // The machine is read once; every parallel step of the run shares these threads.
  const scan::ThreadPlan plan = scan::plan_threads(scan::read_machine_limits());
  // Before any thread starts, the descriptor table gets room for all they will open:
  // growing it while they run makes every thread that opens something wait.
  if (plan.threads > 1 && util::k_handle_room > 0) platform::reserve_handles(util::k_handle_room);
  util::ThreadPool pool(plan.threads, plan.stack_bytes, plan.spin());
  // Blanked out again before anything reaches standard output and, by its destructor,
  // before the final error report.
  ProgressLine progress = ProgressLine::on_standard_error();
  scan::ScanOptions options = scan_options_for(args);
  options.directory_handles = plan.directory_handles;
  if (progress.enabled()) {
    options.progress = &progress.scan_counters();
    options.on_warning = [&progress](std::string_view line) { progress.warning(line); };
  }
  auto scanned = scan::scan(args.path, options, pool);
  if (!scanned)
    return std::move(scanned).error().wrap("scan failed for path: " + platform::to_text(args.path));
  auto text = produce_text(args, *scanned, pool, progress);
  if (!text) return std::move(text).error();
  progress.erase();
  util::Status written = write_output(*text, args.out);
  if (kept != nullptr) kept->emplace(std::move(*scanned));
  return written;
}

}  // namespace

util::Status run(const Args& args, std::optional<scan::ScanResult>* kept) {
  // The boundary for allocation failures: wherever one happens on this thread (growing
  // the entries, the tree index, the output text), it unwinds to here and ends the run as
  // one error. No output has been written by then, since it is written only once whole;
  // a database keeps the rows stored before, as after any failed export. Work run on
  // other threads must catch its own and hand it back as a value: an exception cannot
  // cross into this thread.
  try {
    return scan_and_write(args, kept);
  } catch (const std::bad_alloc&) {
    return util::Error(std::string(scan::k_out_of_memory));
  }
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
