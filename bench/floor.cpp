// The floor: the least work a correct scan of a tree has to do, and nothing more. It is
// the physical reference for whole-run timings: quorvel does all of this plus building
// entries, sorting, the tree index and the report. Usage:
//
//   quorvel_floor ROOT [--max-bytes N] [--keep] [--all] [--fstatat]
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
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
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

class Floor {
 public:
  Floor(std::uint64_t max_bytes, bool keep, bool include_hidden, bool stat_by_name)
      : max_bytes_(max_bytes),
        keep_(keep),
        include_hidden_(include_hidden),
        stat_by_name_(stat_by_name) {}

  int run(const char* root) {
    char* canonical = ::realpath(root, nullptr);
    if (canonical == nullptr) {
      std::fprintf(stderr, "floor: cannot canonicalize %s: %s\n", root, std::strerror(errno));
      return 1;
    }
    const bool drop_all = !include_hidden_ && path_has_hidden_component(canonical);
    struct stat st {};
    if (::lstat(canonical, &st) != 0) {
      ++totals_.errors;
    } else {
      if (!drop_all) count_kind(st);
      if (S_ISDIR(st.st_mode)) {
        const int fd = ::open(canonical, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
          ++totals_.errors;
        } else {
          list(fd, drop_all);
        }
      } else if (S_ISREG(st.st_mode) && !drop_all) {
        const int fd = ::open(canonical, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        read_file(fd, st);
      }
    }
    std::free(canonical);
    if (keep_) emit_kept();
    print();
    return 0;
  }

 private:
  void count_kind(const struct stat& st) {
    ++totals_.entries;
    if (S_ISDIR(st.st_mode)) {
      ++totals_.dirs;
    } else if (S_ISREG(st.st_mode)) {
      ++totals_.files;
    } else if (S_ISLNK(st.st_mode)) {
      ++totals_.symlinks;
    } else {
      ++totals_.others;
    }
  }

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
        ++totals_.errors;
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
    for (std::size_t pos = 0; pos < members.size();) {
      const auto type = static_cast<unsigned char>(members[pos]);
      const char* name = members.data() + pos + 1;
      pos += 2 + std::strlen(name);
      visit(dir_fd, name, type, hidden);
    }
    ::close(dir_fd);
  }

  void visit(int dir_fd, const char* name, unsigned char type, bool parent_hidden) {
    const bool hidden = !include_hidden_ && (parent_hidden || is_hidden(name));
    if (hidden) {
      ++totals_.hidden;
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
      // The listing says regular file: open it and ask the handle, which spares the
      // second name lookup that fstatat would make. Anything else on a failed open (the
      // object changed since it was listed) is examined by name.
      const int fd =
          ::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (fd >= 0) {
        if (::fstat(fd, &st_) != 0) {
          ++totals_.entries;
          ++totals_.errors;
          ::close(fd);
          return;
        }
        count_kind(st_);
        if (S_ISREG(st_.st_mode)) {
          read_file(fd, st_);
        } else {
          ::close(fd);
        }
        return;
      }
    }
    if (::fstatat(dir_fd, name, &st_, AT_SYMLINK_NOFOLLOW) != 0) {
      ++totals_.entries;
      ++totals_.errors;
      return;
    }
    count_kind(st_);
    if (S_ISDIR(st_.st_mode)) {
      descend(dir_fd, name, false);
    } else if (S_ISREG(st_.st_mode)) {
      const int fd =
          ::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      read_file(fd, st_);
    }
  }

  void descend(int dir_fd, const char* name, bool hidden) {
    const int fd = ::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      ++totals_.errors;
      return;
    }
    list(fd, hidden);
  }

  void read_file(int fd, const struct stat& st) {
    if (fd < 0) {
      ++totals_.errors;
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
        ++totals_.errors;
        ::close(fd);
        return;
      }
      have += static_cast<std::size_t>(got);
      if (got == 0 || have < want) break;  // the end of a regular file
      if (want >= limit) break;            // cap + 1 bytes: enough to know it is cut
      want = std::min(limit, want * 2);    // it grew since it was examined
    }
    ::close(fd);
    totals_.bytes_read += have;
    const std::size_t analysed =
        max_bytes_ > 0 && have > max_bytes_ ? static_cast<std::size_t>(max_bytes_) : have;
    totals_.bytes_counted += analysed;
    count_bytes(reinterpret_cast<const unsigned char*>(buffer), analysed, totals_);
    if (keep_ && std::memchr(buffer, 0, std::min(analysed, k_sniff_limit)) == nullptr) {
      totals_.kept += analysed;
      kept_.push_back(Kept{std::move(own), analysed});
    }
  }

  // One copy of all kept text into one string, each file's buffer released once copied.
  void emit_kept() {
    std::string out;
    out.reserve(static_cast<std::size_t>(totals_.kept));
    for (Kept& k : kept_) {
      out.append(k.data.get(), k.size);
      k.data.reset();
    }
    std::fprintf(stdout, "emitted %zu\n", out.size());
  }

  void print() const {
    std::printf("entries %" PRIu64 "\ndirs %" PRIu64 "\nfiles %" PRIu64 "\nsymlinks %" PRIu64
                "\nothers %" PRIu64 "\nhidden_skipped %" PRIu64 "\nerrors %" PRIu64
                "\nbytes_read %" PRIu64 "\nbytes_counted %" PRIu64 "\nline_feeds %" PRIu64
                "\nscalars %" PRIu64 "\nkept %" PRIu64 "\n",
                totals_.entries, totals_.dirs, totals_.files, totals_.symlinks, totals_.others,
                totals_.hidden, totals_.errors, totals_.bytes_read, totals_.bytes_counted,
                totals_.line_feeds, totals_.scalars, totals_.kept);
  }

  struct Kept {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
  };

  std::uint64_t max_bytes_;
  bool keep_;
  bool include_hidden_;
  bool stat_by_name_;
  Totals totals_;
  struct stat st_ {};
  std::vector<char> shared_;
  std::vector<Kept> kept_;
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
    } else if (root == nullptr) {
      root = argv[i];
    } else {
      std::fprintf(stderr, "usage: %s ROOT [--max-bytes N] [--keep] [--all] [--fstatat]\n",
                   argv[0]);
      return 2;
    }
  }
  if (root == nullptr) {
    std::fprintf(stderr, "usage: %s ROOT [--max-bytes N] [--keep] [--all] [--fstatat]\n", argv[0]);
    return 2;
  }
  raise_open_file_limit();
  auto floor = std::make_unique<Floor>(max_bytes, keep, include_hidden, stat_by_name);
  return floor->run(root);
}
