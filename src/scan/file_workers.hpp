#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/handle_table.hpp"
#include "platform/native_string.hpp"
#include "scan/content.hpp"
#include "scan/examine.hpp"
#include "scan/model.hpp"
#include "scan/pool.hpp"
#include "scan/scan_progress.hpp"
#include "scan/walk.hpp"

namespace quorvel::scan {

// Examines the objects the walk finds, and reads regular files, on worker threads while
// the walk goes on. The walking thread
// adds each file as its entry's index, its directory's shared handle and its name; the
// files travel in batches, so one hand-over costs one lock for many files, and a batch
// holds each directory's handle once. Workers fill the batch's outcomes and let go of
// its handles; back on the walking thread, every outcome goes into its entry. Workers
// never touch the entries, which move whenever the list grows. Where the system allows,
// each worker keeps the files it opens in a handle table of its own and opens them in
// copies of the batch's directory handles there, leaving the batch's handles themselves
// for the walking thread to let go of.
class FileWorkers {
 public:
  static constexpr std::size_t k_batch_files = 64;
  // Batches out per worker: enough that a worker finds the next one queued when it is
  // done, few enough that the walk stays close behind the reads.
  static constexpr std::size_t k_batches_per_worker = 4;

  // Starts up to `workers` threads; started() is false when none could be. The bytes of
  // the files read are added to `progress` when it is set, and its on_step is called, on
  // the walking thread, whenever a batch comes back.
  FileWorkers(std::size_t workers, std::uint64_t max_bytes, bool keep_content,
              ScanProgress* progress = nullptr);
  FileWorkers(const FileWorkers&) = delete;
  FileWorkers& operator=(const FileWorkers&) = delete;
  ~FileWorkers();

  [[nodiscard]] bool started() const { return pool_->size() > 0; }
  [[nodiscard]] std::size_t workers() const { return pool_->size(); }

  // Queues the object of entries[slot]: a regular file is opened, read and measured, any
  // other object only examined. May first wait for a batch to come back.
  void add(std::vector<Entry>& entries, std::size_t slot,
           const std::shared_ptr<const DirHandle>& dir, platform::NativeStringView name,
           bool regular_file);
  // Sends the batch being filled and waits until every batch is back in its entries, so
  // that no worker holds a handle any more.
  void drain(std::vector<Entry>& entries);

 private:
  struct Job {
    std::size_t slot;
    std::size_t dir;  // index into Batch::dirs
    std::size_t name_at;
    std::size_t name_len;
    bool regular_file;
  };
  struct Batch {
    std::vector<std::shared_ptr<const DirHandle>> dirs;
    std::vector<Job> jobs;
    platform::NativeString names;
    std::vector<FileOutcome> outcomes;
  };

  // Which handle table a worker uses: decided on its own thread, at its first batch.
  enum class Table : unsigned char { undecided, process, own };

  void work(std::size_t worker, std::size_t ticket);
  void send_open_batch();
  void apply(std::vector<Entry>& entries, std::size_t ticket);

  std::vector<Batch> batches_;
  std::vector<std::size_t> free_;  // tickets of batches neither out nor being filled
  std::optional<std::size_t> filling_;
  std::size_t out_ = 0;
  std::vector<ContentReader> readers_;  // one per worker, its buffer its own
  ScanProgress* progress_;
  platform::HandleTables tables_;
  std::vector<Table> table_;  // one per worker, each written by its worker alone
  // Last, so that its threads are joined before anything they use is destroyed.
  std::unique_ptr<WorkerPool> pool_;
};

}  // namespace quorvel::scan
