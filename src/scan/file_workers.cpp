#include "scan/file_workers.hpp"

#include <utility>

namespace quorvel::scan {

FileWorkers::FileWorkers(std::size_t workers, std::uint64_t max_bytes, bool keep_content,
                         ScanProgress* progress)
    : batches_(workers * k_batches_per_worker),
      progress_(progress),
      table_(workers, Table::undecided) {
  readers_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) readers_.emplace_back(max_bytes, keep_content);
  free_.reserve(batches_.size());
  for (std::size_t t = batches_.size(); t-- > 0;) free_.push_back(t);
  pool_ = std::make_unique<WorkerPool>(
      workers, batches_.size(),
      [this](std::size_t worker, std::size_t ticket) { work(worker, ticket); });
}

FileWorkers::~FileWorkers() {
  pool_.reset();
}

void FileWorkers::add(std::vector<Entry>& entries, std::size_t slot,
                      const std::shared_ptr<const DirHandle>& dir, platform::NativeStringView name,
                      bool regular_file) {
  if (!filling_) {
    std::size_t ticket = 0;
    // Take in whatever is back already; wait only when every batch is out.
    while (pool_->take_finished(ticket, free_.empty())) apply(entries, ticket);
    filling_ = free_.back();
    free_.pop_back();
  }
  Batch& batch = batches_[*filling_];
  if (batch.dirs.empty() || batch.dirs.back() != dir) batch.dirs.push_back(dir);
  batch.jobs.push_back(
      Job{slot, batch.dirs.size() - 1, batch.names.size(), name.size(), regular_file});
  batch.names.append(name);
  if (batch.jobs.size() == k_batch_files) send_open_batch();
}

void FileWorkers::drain(std::vector<Entry>& entries) {
  send_open_batch();
  std::size_t ticket = 0;
  while (out_ > 0) {
    pool_->take_finished(ticket, true);
    apply(entries, ticket);
  }
}

void FileWorkers::send_open_batch() {
  if (!filling_) return;
  pool_->submit(*filling_);
  filling_.reset();
  ++out_;
}

void FileWorkers::work(std::size_t worker, std::size_t ticket) {
  if (table_[worker] == Table::undecided)
    table_[worker] = tables_.move_this_thread() ? Table::own : Table::process;
  const bool own = table_[worker] == Table::own;
  Batch& batch = batches_[ticket];
  ContentReader& reader = readers_[worker];
  batch.outcomes.resize(batch.jobs.size());
  const platform::NativeStringView names(batch.names);
  std::uint64_t bytes = 0;
  // In a table of its own, the directory of the jobs at hand as a copy there: a batch
  // lists each directory's files together, so one copy serves a run of them.
  platform::Handle copy;
  std::size_t copied = batch.dirs.size();
  for (std::size_t i = 0; i < batch.jobs.size(); ++i) {
    const Job& job = batch.jobs[i];
    const platform::Handle* dir = &batch.dirs[job.dir]->handle();
    if (own) {
      if (copied != job.dir) {
        copied = job.dir;
        auto made = tables_.copy(*dir);
        copy = made ? std::move(*made) : platform::Handle();
      }
      if (!copy.valid()) {
        // Out of handles or memory: nothing in that directory can be opened or looked up.
        batch.outcomes[i] = FileOutcome{};
        batch.outcomes[i].metadata_unavailable = true;
        continue;
      }
      dir = &copy;
    }
    const platform::NativeStringView name = names.substr(job.name_at, job.name_len);
    batch.outcomes[i] =
        job.regular_file ? examine_file(dir, name, {}, reader) : examine_other(dir, name, {});
    bytes += batch.outcomes[i].size_bytes;
  }
  if (progress_ != nullptr) progress_->bytes.fetch_add(bytes, std::memory_order_relaxed);
  // Every file below these directories that this batch names is read: their handles may
  // close now rather than when the walk next looks at the batch. Not from a table of its
  // own, though, where their numbers name other handles or none: the walk lets go of them.
  if (!own) batch.dirs.clear();
}

void FileWorkers::apply(std::vector<Entry>& entries, std::size_t ticket) {
  --out_;
  Batch& batch = batches_[ticket];
  for (std::size_t i = 0; i < batch.jobs.size(); ++i)
    apply_outcome(entries[batch.jobs[i].slot], std::move(batch.outcomes[i]));
  batch.dirs.clear();
  batch.jobs.clear();
  batch.names.clear();
  batch.outcomes.clear();
  free_.push_back(ticket);
  // The walk may be waiting here for a long time; the progress display still moves on.
  if (progress_ != nullptr && progress_->on_step) progress_->on_step();
}

}  // namespace quorvel::scan
