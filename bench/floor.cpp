// The floor: the least work a correct scan of a tree has to do, and nothing more. It is
// the physical reference for whole-run timings: quorvel does all of this plus building
// entries, sorting, the tree index and the report. Usage:
//
//   quorvel_floor ROOT [--max-bytes N] [--keep] [--all] [--fstatat] [--threads T]
//                      [--walkers T]
//
// The work, single-threaded, in the order the system lists things:
//   - the root is canonicalised, as a scan must;
//   - every directory is opened relative to its parent's handle and listed with getdents64
//     to the end; hidden directories are listed too, because a scan must report walk
//     errors met inside them, but their members are neither examined nor read;
//   - every visible member is examined without following links, for its size: a member
//     that the listing says is a regular file is opened relative to its directory
//     (O_NOFOLLOW and O_NONBLOCK, as a scan must) and its handle asked (fstat), which
//     spares the second name lookup of an fstatat; every other member gets fstatat
//     (--fstatat examines every member that way, and opens regular files after it);
//   - every visible regular file is read into one reused buffer: at most cap + 1 bytes,
//     in one read when the file is no longer than its metadata says (a short read of a
//     regular file is its end); the first cap bytes are counted (line feeds, and bytes that
//     are not UTF-8 continuation bytes).
// Nothing is sorted, no path is built, and only totals are printed.
//
// --threads T (T > 1) keeps the walk on one thread and hands every visible regular file to
// T reading threads, in batches of 64 names with the handle of their directory, which
// stays open until the last of its files is read: the same system calls per file, on T
// threads. It is the reference for a parallel scan.
//
// --walkers T (T > 1) walks on T threads: each takes a directory from one shared stack,
// opens it relative to its parent's handle, lists it and examines and reads its members,
// and puts its subdirectories on the stack (and, for a directory of more than 64 regular
// files, batches of 64 of them): the same system calls per object again, with the walk
// itself on every thread. It is the reference for a scan whose walk runs on every thread.
//
// --keep keeps each text file's analysed bytes in memory (read straight into a buffer of
// its own, binary files dropped after a NUL in the first 8192 bytes) and, at the end,
// copies all of them once into one string: the reference for a report that prints the
// whole text of every file.

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t k_sniff_limit = 8192;

struct Totals {
  std::uint64_t entries = 0;  // visible objects, the root included
  std::uint64_t dirs = 0;
  std::uint64_t files = 0;
  std::uint64_t symlinks = 0;
  std::uint64_t others = 0;
  std::uint64_t hidden = 0;  // hidden names skipped
  std::uint64_t errors = 0;
  std::uint64_t bytes_read = 0;
  std::uint64_t bytes_counted = 0;
  std::uint64_t line_feeds = 0;
  std::uint64_t scalars = 0;
  std::uint64_t kept = 0;
};

bool is_hidden(const char* name) {
  return name[0] == '.' && name[1] != '\0' && !(name[1] == '.' && name[2] == '\0');
}

bool path_has_hidden_component(const char* path) {
  const char* p = path;
  while (*p != '\0') {
    while (*p == '/') ++p;
    if (*p == '\0') break;
    const char* end = std::strchr(p, '/');
    const std::size_t len = end != nullptr ? static_cast<std::size_t>(end - p) : std::strlen(p);
    if (p[0] == '.' && !(len == 1 || (len == 2 && p[1] == '.'))) return true;
    p += len;
  }
  return false;
}

// Byte-wide counters over blocks of 255 bytes cannot overflow and let the compiler keep
// the whole loop in vector registers.
void count_bytes(const unsigned char* p, std::size_t n, Totals& totals) {
  std::uint64_t line_feeds = 0;
  std::uint64_t scalars = 0;
  while (n > 0) {
    const std::size_t block = std::min<std::size_t>(n, 255);
    std::uint8_t lf = 0;
    std::uint8_t sc = 0;
    for (std::size_t i = 0; i < block; ++i) {
      lf = static_cast<std::uint8_t>(lf + (p[i] == '\n'));
      sc = static_cast<std::uint8_t>(sc + ((p[i] & 0xC0u) != 0x80u));
    }
    line_feeds += lf;
    scalars += sc;
    p += block;
    n -= block;
  }
  totals.line_feeds += line_feeds;
  totals.scalars += scalars;
}

struct Kept {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
};

// What one thread does to regular files: open, ask the handle, read, count. Each reader
// keeps its own totals and buffer; the walk adds them up at the end.
class FileReader {
 public:
  FileReader(std::uint64_t max_bytes, bool keep) : max_bytes_(max_bytes), keep_(keep) {}

  void count_kind(const struct stat& st) {
    ++totals.entries;
    if (S_ISDIR(st.st_mode)) {
      ++totals.dirs;
    } else if (S_ISREG(st.st_mode)) {
      ++totals.files;
    } else if (S_ISLNK(st.st_mode)) {
      ++totals.symlinks;
    } else {
      ++totals.others;
    }
  }

  // A member the listing says is a regular file: open it and ask the handle, which spares
  // the second name lookup that fstatat would make. False when it cannot be opened (it
  // changed since it was listed), so the caller examines it by name.
  bool open_and_read(int dir_fd, const char* name) {
    const int fd =
        ::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    if (::fstat(fd, &st_) != 0) {
      ++totals.entries;
      ++totals.errors;
      ::close(fd);
      return true;
    }
    count_kind(st_);
    if (S_ISREG(st_.st_mode)) {
      read_file(fd, st_);
    } else {
      ::close(fd);
    }
    return true;
  }

  // Examines by name; true when it is a directory (which only the walk descends into).
  bool examine_by_name(int dir_fd, const char* name) {
    if (::fstatat(dir_fd, name, &st_, AT_SYMLINK_NOFOLLOW) != 0) {
      ++totals.entries;
      ++totals.errors;
      return false;
    }
    count_kind(st_);
    if (S_ISDIR(st_.st_mode)) return true;
    if (S_ISREG(st_.st_mode)) {
      const int fd =
          ::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      read_file(fd, st_);
    }
    return false;
  }

  void read_file(int fd, const struct stat& st) {
    if (fd < 0) {
      ++totals.errors;
      return;
    }
    const std::uint64_t limit = max_bytes_ == 0 ? UINT64_MAX : max_bytes_ + 1;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    std::uint64_t want = size < limit ? size + 1 : limit;
    std::unique_ptr<char[]> own;
    char* buffer = nullptr;
    std::size_t capacity = 0;
    if (keep_) {
      own.reset(new char[want]);
      buffer = own.get();
      capacity = static_cast<std::size_t>(want);
    }
    std::size_t have = 0;
    for (;;) {
      if (keep_ && capacity < want) {
        std::unique_ptr<char[]> grown(new char[want]);
        std::memcpy(grown.get(), own.get(), have);
        own = std::move(grown);
        buffer = own.get();
        capacity = static_cast<std::size_t>(want);
      } else if (!keep_) {
        if (shared_.size() < want) shared_.resize(static_cast<std::size_t>(want));
        buffer = shared_.data();
      }
      const ssize_t got = ::read(fd, buffer + have, static_cast<std::size_t>(want) - have);
      if (got < 0) {
        if (errno == EINTR) continue;
        ++totals.errors;
        ::close(fd);
        return;
      }
      have += static_cast<std::size_t>(got);
      if (got == 0 || have < want) break;  // the end of a regular file
      if (want >= limit) break;            // cap + 1 bytes: enough to know it is cut
      want = std::min(limit, want * 2);    // it grew since it was examined
    }
    ::close(fd);
    totals.bytes_read += have;
    const std::size_t analysed =
        max_bytes_ > 0 && have > max_bytes_ ? static_cast<std::size_t>(max_bytes_) : have;
    totals.bytes_counted += analysed;
    count_bytes(reinterpret_cast<const unsigned char*>(buffer), analysed, totals);
    if (keep_ && std::memchr(buffer, 0, std::min(analysed, k_sniff_limit)) == nullptr) {
      totals.kept += analysed;
      kept.push_back(Kept{std::move(own), analysed});
    }
  }

  Totals totals;
  std::vector<Kept> kept;

 private:
  std::uint64_t max_bytes_;
  bool keep_;
  struct stat st_ {};
  std::vector<char> shared_;
};

// A directory handle that workers may still need after the walk has left the directory;
// closed by whoever lets go of it last.
struct DirFd {
  explicit DirFd(int value) : fd(value) {}
  DirFd(const DirFd&) = delete;
  DirFd& operator=(const DirFd&) = delete;
  ~DirFd() { ::close(fd); }
  int fd;
};

// Regular files handed from the walking thread to T reading threads in batches, at most
// a few batches per thread queued, so the walk never runs far ahead of the reads.
class ReadPool {
 public:
  static constexpr std::size_t k_batch = 64;

  ReadPool(std::size_t threads, std::uint64_t max_bytes, bool keep) {
    for (std::size_t i = 0; i < threads; ++i)
      readers_.push_back(std::make_unique<FileReader>(max_bytes, keep));
    for (std::size_t i = 0; i < threads; ++i)
      threads_.emplace_back([this, i] { serve(*readers_[i]); });
  }

  void add(const std::shared_ptr<DirFd>& dir, const char* name) {
    if (!open_) open_ = std::make_unique<Batch>();
    Batch& b = *open_;
    if (b.dirs.empty() || b.dirs.back() != dir) b.dirs.push_back(dir);
    b.jobs.push_back(Job{b.dirs.size() - 1, b.names.size()});
    b.names.append(name);
    b.names.push_back('\0');
    if (b.jobs.size() == k_batch) flush();
  }

  // Waits for every read, stops the threads and adds their totals to `totals`.
  void finish(Totals& totals, std::vector<Kept>& kept) {
    flush();
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& t : threads_) t.join();
    for (auto& r : readers_) {
      const Totals& t = r->totals;
      totals.entries += t.entries;
      totals.dirs += t.dirs;
      totals.files += t.files;
      totals.symlinks += t.symlinks;
      totals.others += t.others;
      totals.errors += t.errors;
      totals.bytes_read += t.bytes_read;
      totals.bytes_counted += t.bytes_counted;
      totals.line_feeds += t.line_feeds;
      totals.scalars += t.scalars;
      totals.kept += t.kept;
      for (Kept& k : r->kept) kept.push_back(std::move(k));
    }
  }

 private:
  struct Job {
    std::size_t dir;
    std::size_t name;
  };
  struct Batch {
    std::vector<std::shared_ptr<DirFd>> dirs;
    std::vector<Job> jobs;
    std::string names;
  };

  void flush() {
    if (!open_) return;
    std::unique_lock lock(mutex_);
    room_.wait(lock, [this] { return queue_.size() < 4 * threads_.size(); });
    queue_.push_back(std::move(open_));
    lock.unlock();
    ready_.notify_one();
  }

  void serve(FileReader& reader) {
    for (;;) {
      std::unique_ptr<Batch> batch;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        batch = std::move(queue_.front());
        queue_.pop_front();
      }
      room_.notify_one();
      for (const Job& job : batch->jobs) {
        const int dir_fd = batch->dirs[job.dir]->fd;
        const char* name = batch->names.c_str() + job.name;
        if (!reader.open_and_read(dir_fd, name)) reader.examine_by_name(dir_fd, name);
      }
    }
  }

  std::vector<std::unique_ptr<FileReader>> readers_;
  std::vector<std::thread> threads_;
  std::unique_ptr<Batch> open_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<std::unique_ptr<Batch>> queue_;
  bool stopping_ = false;
};

// The walk on every thread: one stack of work shared by all, a directory or a batch of a
// long directory's files to a piece, taken newest first, so each thread goes depth first.
class Walkers {
 public:
  static constexpr std::size_t k_batch = 64;

  Walkers(std::size_t threads, std::uint64_t max_bytes, bool include_hidden)
      : include_hidden_(include_hidden) {
    for (std::size_t i = 0; i < threads; ++i)
      readers_.push_back(std::make_unique<FileReader>(max_bytes, false));
  }

  // Walks below the open directory `root_fd`, which it closes, and adds every thread's
  // totals to `totals`.
  void run(int root_fd, bool hidden, Totals& totals) {
    push(Work{std::make_shared<DirFd>(root_fd), "", hidden, {}});
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < readers_.size(); ++i)
      threads.emplace_back([this, i] { serve(*readers_[i]); });
    for (std::thread& t : threads) t.join();
    for (auto& r : readers_) {
      const Totals& t = r->totals;
      totals.entries += t.entries;
      totals.dirs += t.dirs;
      totals.files += t.files;
      totals.symlinks += t.symlinks;
      totals.others += t.others;
      totals.hidden += t.hidden;
      totals.errors += t.errors;
      totals.bytes_read += t.bytes_read;
      totals.bytes_counted += t.bytes_counted;
      totals.line_feeds += t.line_feeds;
      totals.scalars += t.scalars;
    }
  }

 private:
  // A directory to list (`name` in `dir`; the root itself when `name` is empty), or the
  // files `files` of `dir`.
  struct Work {
    std::shared_ptr<DirFd> dir;
    std::string name;
    bool hidden = false;
    std::vector<std::string> files;
  };

  void push(Work work) {
    {
      std::lock_guard lock(mutex_);
      stack_.push_back(std::move(work));
    }
    ready_.notify_one();
  }

  void serve(FileReader& reader) {
    for (;;) {
      Work work;
      {
        std::unique_lock lock(mutex_);
        ++idle_;
        if (idle_ == readers_.size() && stack_.empty()) {
          done_ = true;
          ready_.notify_all();
        }
        ready_.wait(lock, [this] { return done_ || !stack_.empty(); });
        if (done_) return;
        --idle_;
        work = std::move(stack_.back());
        stack_.pop_back();
      }
      if (!work.files.empty()) {
        for (const std::string& f : work.files)
          if (!reader.open_and_read(work.dir->fd, f.c_str()))
            reader.examine_by_name(work.dir->fd, f.c_str());
      } else {
        list(reader, work);
      }
    }
  }

  void list(FileReader& reader, const Work& work) {
    std::shared_ptr<DirFd> dir = work.dir;
    if (!work.name.empty()) {
      const int fd = ::openat(work.dir->fd, work.name.c_str(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) {
        ++reader.totals.errors;
        return;
      }
      dir = std::make_shared<DirFd>(fd);
    }
    alignas(8) char dents[32 * 1024];
    std::vector<std::string> files;
    for (;;) {
      const long got = ::syscall(SYS_getdents64, dir->fd, dents, sizeof dents);
      if (got < 0) {
        if (errno == EINTR) continue;
        ++reader.totals.errors;
        break;
      }
      if (got == 0) break;
      for (long pos = 0; pos < got;) {
        const auto* d = reinterpret_cast<const struct dirent64*>(dents + pos);
        pos += d->d_reclen;
        const char* name = d->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        const bool hidden = !include_hidden_ && (work.hidden || is_hidden(name));
        unsigned char type = d->d_type;
        if (hidden) {
          ++reader.totals.hidden;
          struct stat st {};
          if (type == DT_UNKNOWN && ::fstatat(dir->fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
              S_ISDIR(st.st_mode))
            type = DT_DIR;
          if (type == DT_DIR) push(Work{dir, name, true, {}});
          continue;
        }
        if (type == DT_REG) {
          files.emplace_back(name);
          continue;
        }
        if (reader.examine_by_name(dir->fd, name)) push(Work{dir, name, false, {}});
      }
    }
    if (files.size() > k_batch) {
      for (std::size_t at = 0; at < files.size(); at += k_batch) {
        const auto end =
            files.begin() + static_cast<std::ptrdiff_t>(std::min(files.size(), at + k_batch));
        push(Work{dir, "", false,
                  std::vector<std::string>(files.begin() + static_cast<std::ptrdiff_t>(at), end)});
      }
      return;
    }
    for (const std::string& f : files)
      if (!reader.open_and_read(dir->fd, f.c_str())) reader.examine_by_name(dir->fd, f.c_str());
  }

  bool include_hidden_;
  std::vector<std::unique_ptr<FileReader>> readers_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<Work> stack_;
  std::size_t idle_ = 0;
  bool done_ = false;
};

class Floor {
 public:
  Floor(std::uint64_t max_bytes, bool keep, bool include_hidden, bool stat_by_name,
        std::size_t threads, std::size_t walkers)
      : keep_(keep),
        include_hidden_(include_hidden),
        stat_by_name_(stat_by_name),
        reader_(max_bytes, keep) {
    if (walkers > 1) {
      walkers_ = std::make_unique<Walkers>(walkers, max_bytes, include_hidden);
    } else if (threads > 1) {
      pool_ = std::make_unique<ReadPool>(threads, max_bytes, keep);
    }
  }

  int run(const char* root) {
    char* canonical = ::realpath(root, nullptr);
    if (canonical == nullptr) {
      std::fprintf(stderr, "floor: cannot canonicalize %s: %s\n", root, std::strerror(errno));
      return 1;
    }
    const bool drop_all = !include_hidden_ && path_has_hidden_component(canonical);
    struct stat st {};
    if (::lstat(canonical, &st) != 0) {
      ++reader_.totals.errors;
    } else {
      if (!drop_all) reader_.count_kind(st);
      if (S_ISDIR(st.st_mode)) {
        const int fd = ::open(canonical, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
          ++reader_.totals.errors;
        } else if (walkers_) {
          walkers_->run(fd, drop_all, reader_.totals);
        } else {
          list(fd, drop_all);
        }
      } else if (S_ISREG(st.st_mode) && !drop_all) {
        const int fd = ::open(canonical, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        reader_.read_file(fd, st);
      }
    }
    std::free(canonical);
    if (pool_) pool_->finish(reader_.totals, reader_.kept);
    if (keep_) emit_kept();
    print();
    return 0;
  }

 private:
  // Reads the whole listing of `dir_fd` (and closes it when done with it); `hidden` says
  // the directory itself is hidden, so its members are only walked, never examined.
  void list(int dir_fd, bool hidden) {
    // Names of this level, packed as type byte, name, NUL. The getdents buffer is shared by
    // every level, so a deep chain does not hold one buffer per level.
    std::vector<char> members;
    for (;;) {
      const long got = ::syscall(SYS_getdents64, dir_fd, dents_, sizeof dents_);
      if (got < 0) {
        if (errno == EINTR) continue;
        ++reader_.totals.errors;
        break;
      }
      if (got == 0) break;
      for (long pos = 0; pos < got;) {
        const auto* d = reinterpret_cast<const struct dirent64*>(dents_ + pos);
        pos += d->d_reclen;
        const char* name = d->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        members.push_back(static_cast<char>(d->d_type));
        members.insert(members.end(), name, name + std::strlen(name) + 1);
      }
    }
    // With readers, the handle lives on in their batches until the last file is read.
    const std::shared_ptr<DirFd> shared = pool_ ? std::make_shared<DirFd>(dir_fd) : nullptr;
    for (std::size_t pos = 0; pos < members.size();) {
      const auto type = static_cast<unsigned char>(members[pos]);
      const char* name = members.data() + pos + 1;
      pos += 2 + std::strlen(name);
      visit(dir_fd, shared, name, type, hidden);
    }
    if (!shared) ::close(dir_fd);
  }

  void visit(int dir_fd, const std::shared_ptr<DirFd>& shared, const char* name, unsigned char type,
             bool parent_hidden) {
    const bool hidden = !include_hidden_ && (parent_hidden || is_hidden(name));
    if (hidden) {
      ++reader_.totals.hidden;
      // Only a directory needs anything: its listing. The type comes from the listing
      // unless the file system leaves it out.
      if (type == DT_UNKNOWN) {
        if (::fstatat(dir_fd, name, &st_, AT_SYMLINK_NOFOLLOW) != 0) return;
        if (S_ISDIR(st_.st_mode)) type = DT_DIR;
      }
      if (type == DT_DIR) descend(dir_fd, name, true);
      return;
    }
    if (type == DT_REG && !stat_by_name_) {
      if (pool_) return pool_->add(shared, name);
      if (reader_.open_and_read(dir_fd, name)) return;
    }
    if (reader_.examine_by_name(dir_fd, name)) descend(dir_fd, name, false);
  }

  void descend(int dir_fd, const char* name, bool hidden) {
    const int fd = ::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      ++reader_.totals.errors;
      return;
    }
    list(fd, hidden);
  }

  // One copy of all kept text into one string, each file's buffer released once copied.
  void emit_kept() {
    std::string out;
    out.reserve(static_cast<std::size_t>(reader_.totals.kept));
    for (Kept& k : reader_.kept) {
      out.append(k.data.get(), k.size);
      k.data.reset();
    }
    std::fprintf(stdout, "emitted %zu\n", out.size());
  }

  void print() const {
    const Totals& t = reader_.totals;
    std::printf("entries %" PRIu64 "\ndirs %" PRIu64 "\nfiles %" PRIu64 "\nsymlinks %" PRIu64
                "\nothers %" PRIu64 "\nhidden_skipped %" PRIu64 "\nerrors %" PRIu64
                "\nbytes_read %" PRIu64 "\nbytes_counted %" PRIu64 "\nline_feeds %" PRIu64
                "\nscalars %" PRIu64 "\nkept %" PRIu64 "\n",
                t.entries, t.dirs, t.files, t.symlinks, t.others, t.hidden, t.errors, t.bytes_read,
                t.bytes_counted, t.line_feeds, t.scalars, t.kept);
  }

  bool keep_;
  bool include_hidden_;
  bool stat_by_name_;
  FileReader reader_;  // the walking thread's own, and its totals hold the sum at the end
  std::unique_ptr<ReadPool> pool_;
  std::unique_ptr<Walkers> walkers_;
  struct stat st_ {};
  alignas(8) char dents_[32 * 1024];
};

// A chain of directories keeps one handle per level open; allow as many as the hard
// limit does.
void raise_open_file_limit() {
  struct rlimit lim {};
  if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
    lim.rlim_cur = lim.rlim_max;
    (void)::setrlimit(RLIMIT_NOFILE, &lim);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* root = nullptr;
  std::uint64_t max_bytes = 2000000;
  bool keep = false;
  bool include_hidden = false;
  bool stat_by_name = false;
  std::size_t threads = 1;
  std::size_t walkers = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--max-bytes" && i + 1 < argc) {
      max_bytes = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--keep") {
      keep = true;
    } else if (arg == "--fstatat") {
      stat_by_name = true;
    } else if (arg == "--all") {
      include_hidden = true;
    } else if (arg == "--threads" && i + 1 < argc) {
      threads = std::max<std::size_t>(1, std::strtoull(argv[++i], nullptr, 10));
    } else if (arg == "--walkers" && i + 1 < argc) {
      walkers = std::max<std::size_t>(1, std::strtoull(argv[++i], nullptr, 10));
    } else if (root == nullptr) {
      root = argv[i];
    } else {
      std::fprintf(stderr,
                   "usage: %s ROOT [--max-bytes N] [--keep] [--all] [--fstatat] [--threads T] "
                   "[--walkers T]\n",
                   argv[0]);
      return 2;
    }
  }
  if (root == nullptr) {
    std::fprintf(
        stderr,
        "usage: %s ROOT [--max-bytes N] [--keep] [--all] [--fstatat] [--threads T] [--walkers T]\n",
        argv[0]);
    return 2;
  }
  raise_open_file_limit();
  auto floor =
      std::make_unique<Floor>(max_bytes, keep, include_hidden, stat_by_name, threads, walkers);
  return floor->run(root);
}
