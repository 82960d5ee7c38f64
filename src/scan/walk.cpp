#include "scan/walk.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/handle_table.hpp"
#include "platform/os_error.hpp"
#include "platform/path.hpp"
#include "scan/content.hpp"
#include "scan/dir_cache.hpp"
#include "scan/examine.hpp"
#include "scan/warnings.hpp"
#include "util/parallel.hpp"
#include "util/tuning.hpp"

namespace quorvel::scan {
namespace {

using platform::FileType;
using platform::NativeString;
using platform::NativeStringView;

// Entries a thread keeps in one block; a block never grows past it, so no entry moves.
constexpr std::size_t k_block = 4096;

// The regular files of one directory that any thread may read: their entries are made,
// and the reader fills in what it finds.
struct Batch {
  DirNode* dir = nullptr;
  std::vector<Entry*> entries;
  NativeString names;
  std::vector<std::size_t> ends;  // of each name in `names`
};

// A piece of work: a directory to list, or a batch of its files to read.
struct Task {
  DirNode* dir = nullptr;
  std::unique_ptr<Batch> batch;
};

// A member as listed, its name in the listing's buffer of names.
struct Listed {
  std::size_t name_at;
  std::size_t name_size;
  FileType type;
};

// A thread's own: its work, which the others may take from, what it made, and its
// reusable buffers.
struct Worker {
  Worker(std::uint64_t max_bytes, bool keep_content, WalkSystem& system, std::size_t handles,
         const NativeString& root)
      : reader(max_bytes, keep_content, system), cache(handles, system, root) {}

  ContentReader reader;
  DirCache cache;  // this thread's own directory handles
  std::mutex mutex;
  std::deque<Task> tasks;  // its own end is the back; others take from the front
  std::atomic<std::size_t> queued{0};
  std::vector<std::vector<Entry>> entries;
  std::vector<std::vector<Place>> places;
  std::deque<DirNode> dirs;
  std::vector<NativeRelPath> natives;
  NativeString names;
  std::vector<Listed> listed;
  std::vector<std::pair<Entry*, std::size_t>> files;  // entry and listed index
};

std::string text_of_name(NativeStringView name) {
  std::string text = platform::to_text(name);
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

std::string io_error_for(const NativeString& path, const util::Error& error) {
  return "IO error for operation on " + platform::to_text(path) + ": " + error.message();
}

class Walk {
 public:
  Walk(const WalkSettings& settings, util::ThreadPool& pool)
      : settings_(settings),
        system_(*settings.system),
        pool_(pool),
        idle_(pool.spins()),
        sequencer_([this](std::string_view text) {
          const std::lock_guard lock(output_);
          if (settings_.warn) settings_.warn(text);
        }) {
    // The handles are shared out: each thread keeps its own.
    const std::size_t each = settings.directory_handles / pool.size();
    for (std::size_t t = 0; t < pool.size(); ++t)
      workers_.push_back(std::make_unique<Worker>(settings.max_bytes, settings.parts.content,
                                                  system_, each, settings_.root));
  }

  Walked run();

 private:
  void serve(std::size_t index);
  bool take(std::size_t index, Task& task);
  void push(Worker& worker, Task task);
  DirNode* list_directory(Worker& worker, DirNode& dir);
  std::uint32_t read_listing(Worker& worker, DirNode& dir, const platform::Handle& handle);
  const platform::Handle* open_directory(Worker& worker, DirNode& dir);
  void report_lost(DirNode& dir, DirNode& lost);
  void classify(Worker& worker, DirNode& dir, const platform::Handle& handle, std::uint32_t base);
  bool others_want_work(std::size_t coming) const;
  std::vector<std::unique_ptr<Batch>> batches_of_files(Worker& worker, DirNode& dir);
  void offer_batches(Worker& worker, DirNode& dir, std::vector<std::unique_ptr<Batch>> batches);
  DirNode* hand_out(Worker& worker, DirNode& dir, bool stepped);
  void read_batch(Worker& worker, Batch& batch);
  static void finish_work(DirNode& dir);
  Entry& new_entry(Worker& worker, Place place);
  void examine_root(Worker& worker, const platform::Metadata& meta);
  void counted(const Entry& entry, bool read);
  void step();
  void finished_task();

  const WalkSettings& settings_;
  WalkSystem& system_;
  util::ThreadPool& pool_;
  util::Idle idle_;
  std::mutex output_;  // warnings and the progress display, one at a time
  WarningSequencer sequencer_;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::atomic<std::size_t> queued_{0};       // tasks waiting in any worker's list
  std::atomic<std::size_t> outstanding_{0};  // tasks not yet finished
  std::atomic<bool> done_{false};
};

Walked Walk::run() {
  Worker& first = *workers_.front();
  auto meta = system_.metadata(settings_.root);
  if (!meta) {
    // The root cannot be examined: one warning, and nothing else.
    if (settings_.warn) settings_.warn(io_error_for(settings_.root, meta.error()));
    return {};
  }
  if (!settings_.drop_all) examine_root(first, *meta);
  if (meta->type == FileType::directory && settings_.max_depth > 0) {
    DirNode& root = first.dirs.emplace_back(nullptr, 0, 0, false, settings_.root);
    sequencer_.start(root);
    push(first, Task{&root, nullptr});
    pool_.run([this](std::size_t index) { serve(index); });
  }
  Walked walked;
  for (const std::unique_ptr<Worker>& worker : workers_) {
    walked.most_open_handles = std::max(walked.most_open_handles, worker->cache.most_open());
    for (auto& block : worker->entries) walked.entries.push_back(std::move(block));
    for (auto& block : worker->places) walked.places.push_back(std::move(block));
    walked.dirs.push_back(std::move(worker->dirs));
    for (NativeRelPath& native : worker->natives) walked.natives.push_back(std::move(native));
  }
  return walked;
}

void Walk::examine_root(Worker& worker, const platform::Metadata& meta) {
  Entry& entry = new_entry(worker, Place{});
  entry.rel_path = ".";
  entry.is_dir = meta.type == FileType::directory;
  entry.is_file = meta.type == FileType::regular;
  entry.is_symlink = meta.type == FileType::symlink;
  const NativeString& root = settings_.root;
  apply_outcome(entry, entry.is_file ? examine_file(system_, nullptr, root, root, worker.reader)
                                     : examine_other(system_, nullptr, root, root));
  counted(entry, entry.is_file);
}

void Walk::serve(std::size_t index) {
  Worker& worker = *workers_[index];
  // Every thread but the caller keeps the handles it opens in a table of its own, so
  // that no open or close waits for another thread's; the caller's table is the
  // process's, which it keeps for what the run opens after the walk.
  if (util::k_own_handle_tables && index > 0) (void)platform::move_to_own_handle_table();
  try {
    Task task;
    while (!done_.load(std::memory_order_acquire)) {
      if (!take(index, task)) {
        idle_.wait_until([this] {
          return queued_.load(std::memory_order_acquire) > 0 ||
                 done_.load(std::memory_order_acquire);
        });
        continue;
      }
      if (task.batch) {
        read_batch(worker, *task.batch);
        finished_task();
      } else {
        // A lister goes on into the first subdirectory it found, whose parent it still
        // holds; a chain of single directories thus stays on one thread, which never has
        // to open its way back down to where another left off.
        for (DirNode* next = task.dir; next != nullptr;) {
          next = list_directory(worker, *next);
          finished_task();
          if (done_.load(std::memory_order_acquire)) break;
        }
      }
      task = Task{};
    }
  } catch (...) {
    // Every other thread stops after the work it has in hand; the pool rethrows this.
    done_.store(true, std::memory_order_release);
    idle_.wake_all();
    worker.cache.clear();
    throw;
  }
  // Closed here, on the thread whose table holds them.
  worker.cache.clear();
}

void Walk::finished_task() {
  if (outstanding_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    done_.store(true, std::memory_order_release);
    idle_.wake_all();
  }
}

bool Walk::take(std::size_t index, Task& task) {
  const auto take_from = [&](Worker& from, bool own) {
    if (from.queued.load(std::memory_order_relaxed) == 0) return false;
    const std::lock_guard lock(from.mutex);
    if (from.tasks.empty()) return false;
    if (own) {
      task = std::move(from.tasks.back());
      from.tasks.pop_back();
    } else {
      // The oldest work: the directories nearest the root, with the most below them.
      task = std::move(from.tasks.front());
      from.tasks.pop_front();
    }
    from.queued.fetch_sub(1, std::memory_order_relaxed);
    queued_.fetch_sub(1, std::memory_order_relaxed);
    return true;
  };
  if (take_from(*workers_[index], true)) return true;
  for (std::size_t k = 1; k < workers_.size(); ++k)
    if (take_from(*workers_[(index + k) % workers_.size()], false)) return true;
  return false;
}

void Walk::push(Worker& worker, Task task) {
  outstanding_.fetch_add(1, std::memory_order_relaxed);
  {
    const std::lock_guard lock(worker.mutex);
    worker.tasks.push_back(std::move(task));
    worker.queued.fetch_add(1, std::memory_order_relaxed);
  }
  queued_.fetch_add(1, std::memory_order_release);
  idle_.wake_one();
}

Entry& Walk::new_entry(Worker& worker, Place place) {
  if (worker.entries.empty() || worker.entries.back().size() == k_block) {
    worker.entries.emplace_back().reserve(k_block);
    worker.places.emplace_back().reserve(k_block);
  }
  worker.places.back().push_back(place);
  return worker.entries.back().emplace_back();
}

void Walk::counted(const Entry& entry, bool read) {
  if (settings_.progress == nullptr) return;
  settings_.progress->objects.fetch_add(1, std::memory_order_relaxed);
  if (read) settings_.progress->bytes.fetch_add(entry.size_bytes, std::memory_order_relaxed);
}

void Walk::step() {
  if (settings_.progress == nullptr || !settings_.progress->on_step) return;
  // A thread that finds the display busy leaves it to the one drawing it.
  const std::unique_lock lock(output_, std::try_to_lock);
  if (lock) settings_.progress->on_step();
}

// Opens `dir` in its parent and holds the new handle, its identity recorded for any other
// thread that will need it; null, with the reason among its warnings, where that cannot
// be done.
const platform::Handle* Walk::open_directory(Worker& worker, DirNode& dir) {
  DirNode* parent = dir.parent;
  util::Result<platform::Handle> opened = platform::io_error("not opened");
  if (parent == nullptr) {
    worker.cache.make_room();
    opened = system_.open_directory(settings_.root);
  } else {
    DirNode* lost = nullptr;
    const platform::Handle* in = worker.cache.hold(*parent, &lost);
    if (in == nullptr) {
      report_lost(dir, *lost);
      parent->needed.fetch_sub(1, std::memory_order_acq_rel);
      return nullptr;
    }
    worker.cache.make_room();
    opened = system_.open_directory_at(*in, dir.name);
    worker.cache.unhold(*parent);
    parent->needed.fetch_sub(1, std::memory_order_acq_rel);
  }
  if (!opened) {
    dir.warnings.push_back({0, io_error_for(path_of(settings_.root, dir), opened.error())});
    return nullptr;
  }
  if (auto identity = system_.identity_of(*opened)) dir.identity = *identity;
  return &worker.cache.hold_new(dir, std::move(*opened));
}

// A directory above `dir` could not be opened again: said once, by the first
// subdirectory that needed it.
void Walk::report_lost(DirNode& dir, DirNode& lost) {
  const std::lock_guard held(lost.lost_mutex);
  if (lost.lost_reported || !lost.lost) return;
  lost.lost_reported = true;
  dir.warnings.push_back({0, io_error_for(path_of(settings_.root, lost), *lost.lost)});
}

// Lists `dir` and examines its members; returns the subdirectory this thread lists next,
// if it keeps one for itself.
DirNode* Walk::list_directory(Worker& worker, DirNode& dir) {
  // Held by this thread from here on, so it cannot be given up meanwhile.
  const platform::Handle* opened = open_directory(worker, dir);
  if (opened == nullptr) {
    sequencer_.listed(dir);
    dir.needed.fetch_sub(1, std::memory_order_acq_rel);
    finish_work(dir);
    step();
    return nullptr;
  }
  const platform::Handle& handle = *opened;
  const std::uint32_t base = read_listing(worker, dir, handle);
  classify(worker, dir, handle, base);
  // Its members have their paths now. Swapped out, not assigned: an assigned empty string
  // keeps the buffer it had.
  std::string().swap(dir.rel_text);
  DirNode* const next = hand_out(worker, dir, base > 0);
  // What the sequencer reads of this directory is final; it may even be freed from here.
  sequencer_.listed(dir);
  for (const auto& [entry, index] : worker.files) {
    const Listed& file = worker.listed[index];
    const NativeStringView name =
        NativeStringView(worker.names).substr(file.name_at, file.name_size);
    apply_outcome(*entry, examine_file(system_, &handle, name, {}, worker.reader));
    counted(*entry, true);
  }
  worker.cache.unhold(dir);
  dir.needed.fetch_sub(1, std::memory_order_acq_rel);
  finish_work(dir);
  step();
  return next;
}

// Reads `dir`'s listing into worker.listed. A long listing's files go out a step at a time
// while the rest is listed, where other threads are waiting for work; returns how many
// members went so, before those left in worker.listed.
std::uint32_t Walk::read_listing(Worker& worker, DirNode& dir, const platform::Handle& handle) {
  worker.names.clear();
  worker.listed.clear();
  worker.files.clear();
  platform::DirectoryListing listing(handle);
  platform::DirectoryListing::Member member;
  std::uint32_t base = 0;
  for (;;) {
    auto more = system_.next_member(listing, member);
    if (!more) {
      // A listing that failed part-way is not read further.
      dir.warnings.push_back(
          {static_cast<std::uint32_t>(base + worker.listed.size() + 1), more.error().message()});
      break;
    }
    if (!*more) break;
    worker.listed.push_back({worker.names.size(), member.name.size(), member.type});
    worker.names.append(member.name);
    // (Not where a lister reads every file of its directory itself, as a build without
    // batches does.)
    if (util::k_files_read_by_lister < util::k_listing_step &&
        worker.listed.size() >= util::k_listing_step && others_want_work(0)) {
      classify(worker, dir, handle, base);
      offer_batches(worker, dir, batches_of_files(worker, dir));
      base += static_cast<std::uint32_t>(worker.listed.size());
      worker.names.clear();
      worker.listed.clear();
    }
  }
  return base;
}

// Makes the entries of the members in worker.listed, the first of them member `base` + 1
// of the directory, examines what is not a regular file, and makes a node for each
// subdirectory to list; regular files are added to worker.files.
void Walk::classify(Worker& worker, DirNode& dir, const platform::Handle& handle,
                    std::uint32_t base) {
  const NativeStringView names(worker.names);
  for (std::size_t i = 0; i < worker.listed.size(); ++i) {
    const auto position = static_cast<std::uint32_t>(base + i + 1);
    const NativeStringView name =
        names.substr(worker.listed[i].name_at, worker.listed[i].name_size);
    FileType type = worker.listed[i].type;
    if (type == FileType::unknown) {
      auto meta = system_.metadata_at(handle, name);
      if (!meta) {
        NativeString path = path_of(settings_.root, dir);
        platform::append_name(path, name);
        dir.warnings.push_back({position, io_error_for(path, meta.error())});
        continue;
      }
      type = meta->type;
    }
    const bool hidden = dir.hidden || name.front() == NativeStringView::value_type('.');
    const bool kept = settings_.include_hidden || (!settings_.drop_all && !hidden);
    const bool listed = type == FileType::directory && dir.depth + 1 < settings_.max_depth;
    if (!kept && !listed) continue;
    std::string text =
        dir.rel_text.empty() ? text_of_name(name) : dir.rel_text + "/" + text_of_name(name);
    // Only a result that holds absolute paths needs to know whether the text spells the
    // native path; names that are not valid Unicode, or hold a backslash, do not.
    const bool exact =
        !settings_.parts.abs_paths ||
        (dir.rel_exact && name.find(NativeStringView::value_type('\\')) == NativeStringView::npos &&
         platform::from_text(platform::to_text(name)) == name);
    if (kept) {
      Entry& entry = new_entry(worker, Place{&dir, position});
      entry.rel_path = text;
      entry.is_dir = type == FileType::directory;
      entry.is_file = type == FileType::regular;
      entry.is_symlink = type == FileType::symlink;
      if (!exact) {
        NativeString native = native_rel_of(dir);
        if (!native.empty()) native.push_back(platform::k_separator);
        native.append(name);
        worker.natives.push_back({&entry, std::move(native)});
      }
      if (entry.is_file) {
        worker.files.emplace_back(&entry, i);
      } else {
        apply_outcome(entry, examine_other(system_, &handle, name, {}));
        counted(entry, false);
      }
    }
    if (listed) {
      DirNode& sub =
          worker.dirs.emplace_back(&dir, position, dir.depth + 1, hidden, NativeString(name));
      sub.rel_text = std::move(text);
      sub.rel_exact = exact;
      dir.subdirs.push_back(&sub);
    }
  }
}

// Whether other threads would want for work, with `coming` more tasks about to be offered.
bool Walk::others_want_work(std::size_t coming) const {
  return workers_.size() > 1 && queued_.load(std::memory_order_relaxed) + coming < workers_.size();
}

// The files in worker.files, in batches of k_file_batch; worker.files is left empty.
std::vector<std::unique_ptr<Batch>> Walk::batches_of_files(Worker& worker, DirNode& dir) {
  std::vector<std::unique_ptr<Batch>> batches;
  for (std::size_t at = 0; at < worker.files.size(); at += util::k_file_batch) {
    auto batch = std::make_unique<Batch>();
    batch->dir = &dir;
    const std::size_t end = std::min(worker.files.size(), at + util::k_file_batch);
    for (std::size_t f = at; f < end; ++f) {
      const Listed& file = worker.listed[worker.files[f].second];
      batch->entries.push_back(worker.files[f].first);
      batch->names.append(NativeStringView(worker.names).substr(file.name_at, file.name_size));
      batch->ends.push_back(batch->names.size());
    }
    batches.push_back(std::move(batch));
  }
  worker.files.clear();
  return batches;
}

// Offers `dir`'s batches to every thread. Counted before any of them can be taken; the
// listing's own task keeps both counts above zero meanwhile.
void Walk::offer_batches(Worker& worker, DirNode& dir,
                         std::vector<std::unique_ptr<Batch>> batches) {
  const auto more = static_cast<std::uint32_t>(batches.size());
  dir.needed.fetch_add(more, std::memory_order_relaxed);
  dir.pending.fetch_add(more, std::memory_order_relaxed);
  for (auto it = batches.rbegin(); it != batches.rend(); ++it)
    push(worker, Task{&dir, std::move(*it)});
}

// Offers the subdirectories and, for a long directory, batches of its files to every
// thread; what is left in worker.files this thread reads itself. Batches are made where
// other threads would otherwise want for work, and for the rest of a listing that went
// out in steps: while enough is waiting for all of them, a directory's files are read
// where its listing is, at no cost of handing over. Without batches, the first
// subdirectory is not offered but returned, for this thread to list next.
DirNode* Walk::hand_out(Worker& worker, DirNode& dir, bool stepped) {
  std::vector<std::unique_ptr<Batch>> batches;
  // The rest of a listing that went out in steps goes out too, however busy the others
  // are now: they are busy with its first steps, and this thread alone would finish last.
  if (worker.files.size() > util::k_files_read_by_lister &&
      (stepped || others_want_work(dir.subdirs.size())))
    batches = batches_of_files(worker, dir);
  const auto more = static_cast<std::uint32_t>(dir.subdirs.size());
  dir.needed.fetch_add(more, std::memory_order_relaxed);
  dir.pending.fetch_add(more, std::memory_order_relaxed);
  DirNode* kept = nullptr;
  auto offered = dir.subdirs.rend();
  if (batches.empty() && !dir.subdirs.empty()) {
    kept = dir.subdirs.front();
    outstanding_.fetch_add(1, std::memory_order_relaxed);
    --offered;
  }
  // This thread takes from the back: the first subdirectory comes first, after the
  // batches, which let go of the directory's handle soonest.
  for (auto it = dir.subdirs.rbegin(); it != offered; ++it) push(worker, Task{*it, nullptr});
  offer_batches(worker, dir, std::move(batches));
  return kept;
}

void Walk::read_batch(Worker& worker, Batch& batch) {
  DirNode& dir = *batch.dir;
  DirNode* lost = nullptr;
  const platform::Handle* handle = worker.cache.hold(dir, &lost);
  const NativeStringView names(batch.names);
  for (std::size_t i = 0; i < batch.entries.size(); ++i) {
    Entry& entry = *batch.entries[i];
    const std::size_t from = i == 0 ? 0 : batch.ends[i - 1];
    FileOutcome outcome;
    if (handle != nullptr) {
      outcome = examine_file(system_, handle, names.substr(from, batch.ends[i] - from), {},
                             worker.reader);
    } else {
      // Its directory could not be opened again: nothing in it can be examined.
      outcome.metadata_unavailable = true;
    }
    apply_outcome(entry, std::move(outcome));
    counted(entry, true);
  }
  if (handle != nullptr) worker.cache.unhold(dir);
  dir.needed.fetch_sub(1, std::memory_order_acq_rel);
  finish_work(dir);
  step();
}

// One piece of `dir`'s work is done, and with it, perhaps, its whole subtree, and so its
// parent's, and further up.
void Walk::finish_work(DirNode& dir) {
  for (DirNode* up = &dir;
       up != nullptr && up->pending.fetch_sub(1, std::memory_order_acq_rel) == 1;)
    up = up->parent;
}

}  // namespace

Walked walk(const WalkSettings& settings, util::ThreadPool& pool) {
  Walk walk(settings, pool);
  return walk.run();
}

}  // namespace quorvel::scan
