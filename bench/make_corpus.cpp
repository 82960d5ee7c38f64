// Writes the benchmark corpora into a directory: the same bytes for the same seed, every
// time. Usage:
//
//   quorvel_make_corpus OUT_DIR [--seed N] [CORPUS...]
//
// CORPUS is any of src, wide, big, deep, deephalf, million, hundredk (default: all). Each
// corpus is written to OUT_DIR/NAME, which must not exist yet; when it is complete,
// OUT_DIR/NAME.stamp records the generator version and seed, so a caller can tell a
// finished corpus from one that was cut short. The stamps lie beside the corpora, not
// inside them, because a stamp inside would itself be scanned.
//
//   src       about 50,000 visible files in about 3,000 directories up to 9 deep, sized like
//             a source tree (median ~4 KB, tail to 1 MB, a few of 5-10 MB); ~3 % binary,
//             ~2 % invalid UTF-8, ~5 % CRLF, some symbolic links; a hidden .git with
//             thousands of files, hidden .cache directories and dot files here and there.
//   wide      one directory with 100,000 tiny files.
//   big       10 files of 200 MB of real text (the cap bounds what a scan reads of them).
//   deep      a chain of 10,000 directories with one file at the bottom; its paths are far
//             longer than the system allows for one path, so it is built through handles.
//   deephalf  the same chain, 5,000 deep: with deep, it shows how cost grows with depth.
//   million   1,000,000 entries: 1,000 directories of 999 tiny files each.
//   hundredk  100,000 entries of the same shape (100 directories), for the linearity check.
//
// Generation is fast rather than pretty: text comes from one pre-built pool of code-like
// lines, sliced at line starts, so most of the time goes to the file system.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view k_version = "quorvel-corpus 1";

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "make_corpus: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

// splitmix64: tiny, fast and the same everywhere, unlike the standard distributions.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  bool chance(double p) { return unit() < p; }
  // Box-Muller; only the one value is used, so the generator stays simple to reason about.
  double normal() {
    const double u1 = std::max(unit(), 1e-300);
    const double u2 = unit();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
  }

 private:
  std::uint64_t state_;
};

void write_all(int fd, const char* data, std::size_t size, const std::string& name) {
  while (size > 0) {
    const ssize_t got = ::write(fd, data, size);
    if (got < 0) {
      if (errno == EINTR) continue;
      die("write " + name);
    }
    data += got;
    size -= static_cast<std::size_t>(got);
  }
}

void write_file_at(int dir_fd, const std::string& name, std::string_view bytes) {
  const int fd = ::openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) die("create " + name);
  write_all(fd, bytes.data(), bytes.size(), name);
  if (::close(fd) != 0) die("close " + name);
}

int make_dir_at(int dir_fd, const std::string& name) {
  if (::mkdirat(dir_fd, name.c_str(), 0755) != 0) die("mkdir " + name);
  const int fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) die("open " + name);
  return fd;
}

// ---------------------------------------------------------------------------------------
// The text pool: code-like lines, a few with non-ASCII letters, LF or CRLF endings.

constexpr std::array<std::string_view, 40> k_words = {
    "int",    "return", "if",     "else",  "for",    "while",  "const",  "auto",   "value", "count",
    "buffer", "index",  "result", "error", "status", "node",   "parent", "child",  "name",  "path",
    "size",   "length", "offset", "data",  "begin",  "end",    "static", "struct", "void",  "char",
    "std",    "string", "vector", "map",   "self",   "import", "from",   "def",    "let",   "fn"};
constexpr std::array<std::string_view, 8> k_accented = {"caf\xC3\xA9",
                                                        "na\xC3\xAFve",
                                                        "Gr\xC3\xB6\xC3\x9F"
                                                        "e",
                                                        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
                                                        "\xE2\x86\x92",
                                                        "\xCE\xBB",
                                                        "\xF0\x9F\x99\x82",
                                                        "\xC3\xBC"
                                                        "ber"};
constexpr std::array<std::string_view, 10> k_punct = {" = ", "(",   ")",  "; ", ", ",
                                                      ".",   " + ", "->", "[",  "] "};

std::string make_pool(Rng& rng, std::size_t size, bool crlf) {
  std::string pool;
  pool.reserve(size + 256);
  while (pool.size() < size) {
    const std::size_t indent = rng.below(5) * 2;
    pool.append(indent, ' ');
    const std::size_t tokens = rng.below(12);
    const bool comment = rng.chance(0.08);
    if (comment) pool.append("// ");
    for (std::size_t t = 0; t < tokens; ++t) {
      if (comment && rng.chance(0.15)) {
        pool.append(k_accented[rng.below(k_accented.size())]);
      } else {
        pool.append(k_words[rng.below(k_words.size())]);
      }
      pool.append(k_punct[rng.below(k_punct.size())]);
    }
    if (crlf) pool.push_back('\r');
    pool.push_back('\n');
  }
  return pool;
}

struct Pools {
  std::string lf;
  std::string crlf;
};

// A slice of `size` bytes of the pool that begins at a line start.
std::string_view slice(const std::string& pool, Rng& rng, std::size_t size) {
  if (size >= pool.size()) return pool;
  std::size_t at = rng.below(pool.size() - size);
  const std::size_t line = pool.find('\n', at);
  at = (line == std::string::npos || line + 1 + size > pool.size()) ? 0 : line + 1;
  return std::string_view(pool).substr(at, size);
}

// Writes `size` bytes that repeat the pool; big files do not need unique text.
void write_repeated(int dir_fd, const std::string& name, const std::string& pool,
                    std::uint64_t size) {
  const int fd = ::openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) die("create " + name);
  while (size > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, pool.size()));
    write_all(fd, pool.data(), n, name);
    size -= n;
  }
  if (::close(fd) != 0) die("close " + name);
}

// ---------------------------------------------------------------------------------------
// src

constexpr std::array<std::string_view, 24> k_dir_words = {
    "src",  "lib",   "core",   "util",  "test", "include", "docs",   "net",
    "io",   "parse", "render", "store", "api",  "cmd",     "common", "detail",
    "impl", "gen",   "proto",  "tools", "web",  "assets",  "config", "scripts"};
constexpr std::array<std::string_view, 12> k_extensions = {
    ".c", ".h", ".cpp", ".hpp", ".py", ".md", ".txt", ".json", ".rs", ".go", ".js", ".toml"};

struct Dir {
  std::string path;  // relative to the corpus root; "" for the root
  std::size_t depth = 0;
  std::size_t children = 0;
  std::size_t files = 0;
};

std::string join(const std::string& parent, const std::string& name) {
  return parent.empty() ? name : parent + "/" + name;
}

std::size_t source_file_size(Rng& rng) {
  if (rng.chance(0.005)) return 0;
  const double size = 4096.0 * std::exp(1.1 * rng.normal());
  return static_cast<std::size_t>(std::clamp(size, 1.0, 1024.0 * 1024.0));
}

std::string binary_bytes(Rng& rng, std::size_t size) {
  std::string bytes(std::max<std::size_t>(size, 64), '\0');
  const char header[] =
      "\x7F"
      "ELF\x02\x01\x01";
  std::memcpy(bytes.data(), header, sizeof header - 1);
  for (std::size_t i = 16; i < bytes.size(); ++i) {
    const std::uint64_t r = rng.next();
    bytes[i] = (r & 3) == 0 ? '\0' : static_cast<char>(r >> 8);
  }
  return bytes;
}

std::string invalid_utf8_bytes(Rng& rng, const std::string& pool, std::size_t size) {
  std::string bytes(slice(pool, rng, std::max<std::size_t>(size, 16)));
  constexpr std::array<char, 4> k_bad = {'\xFF', '\xC3', '\x80', '\xED'};
  const std::size_t every = 400 + rng.below(800);
  for (std::size_t i = rng.below(64); i < bytes.size(); i += every)
    bytes[i] = k_bad[rng.below(k_bad.size())];
  return bytes;
}

void make_src(int root_fd, Rng& rng, const Pools& pools) {
  constexpr std::size_t k_dirs = 3000;
  constexpr std::size_t k_files = 50000;
  constexpr std::size_t k_max_depth = 9;

  std::vector<Dir> dirs{Dir{}};
  // One chain to the deepest level first, so the maximum depth is always reached.
  for (std::size_t d = 0; d < k_max_depth; ++d) {
    Dir& parent = dirs.back();
    const std::string name = std::string(k_dir_words[d]) + std::to_string(parent.children++);
    dirs.push_back(Dir{join(parent.path, name), parent.depth + 1, 0, 0});
  }
  while (dirs.size() < k_dirs) {
    // Shallow parents are likelier, as in real trees: pick twice, keep the shallower.
    const std::size_t a = rng.below(dirs.size());
    const std::size_t b = rng.below(dirs.size());
    const std::size_t p = dirs[a].depth <= dirs[b].depth ? a : b;
    if (dirs[p].depth >= k_max_depth) continue;
    Dir& parent = dirs[p];
    const std::string name =
        std::string(k_dir_words[rng.below(k_dir_words.size())]) + std::to_string(parent.children++);
    dirs.push_back(Dir{join(parent.path, name), parent.depth + 1, 0, 0});
  }
  for (std::size_t i = 1; i < dirs.size(); ++i)
    if (::mkdirat(root_fd, dirs[i].path.c_str(), 0755) != 0) die("mkdir " + dirs[i].path);

  std::size_t big_left = 6;
  for (std::size_t f = 0; f < k_files; ++f) {
    Dir& dir = dirs[rng.below(dirs.size())];
    const std::string_view ext = k_extensions[rng.below(k_extensions.size())];
    const std::string name = join(dir.path, std::string(k_words[rng.below(k_words.size())]) + "_" +
                                                std::to_string(dir.files++) + std::string(ext));
    if (big_left > 0 && f % 8000 == 7999) {
      --big_left;
      const std::uint64_t size = (5 + rng.below(6)) * 1024 * 1024;
      write_repeated(root_fd, name, pools.lf, size);
      continue;
    }
    const std::size_t size = source_file_size(rng);
    const double kind = rng.unit();
    if (kind < 0.03) {
      write_file_at(root_fd, name, binary_bytes(rng, size));
    } else if (kind < 0.05) {
      write_file_at(root_fd, name, invalid_utf8_bytes(rng, pools.lf, size));
    } else if (kind < 0.10) {
      write_file_at(root_fd, name, slice(pools.crlf, rng, size));
    } else {
      write_file_at(root_fd, name, slice(pools.lf, rng, size));
    }
  }

  // A few links, to files and to directories; none is ever followed.
  for (std::size_t l = 0; l < 40; ++l) {
    const Dir& dir = dirs[1 + rng.below(dirs.size() - 1)];
    const std::string name = join(dir.path, "link_" + std::to_string(l));
    const char* target = l % 2 == 0 ? ".." : "missing_target";
    if (::symlinkat(target, root_fd, name.c_str()) != 0) die("symlink " + name);
  }

  // Hidden objects: a .git with thousands of objects, .cache directories, dot files.
  const std::string_view small = slice(pools.lf, rng, 200);
  ::mkdirat(root_fd, ".git", 0755);
  ::mkdirat(root_fd, ".git/objects", 0755);
  write_file_at(root_fd, ".git/HEAD", "ref: refs/heads/main\n");
  write_file_at(root_fd, ".git/config", small);
  for (int bucket = 0; bucket < 256; ++bucket) {
    char dir[32];
    std::snprintf(dir, sizeof dir, ".git/objects/%02x", bucket);
    if (::mkdirat(root_fd, dir, 0755) != 0) die(std::string("mkdir ") + dir);
    for (int obj = 0; obj < 24; ++obj) {
      char name[96];
      std::snprintf(name, sizeof name, "%s/%016llx%022d", dir,
                    static_cast<unsigned long long>(rng.next()), obj);
      write_file_at(root_fd, name, binary_bytes(rng, 64 + rng.below(2000)));
    }
  }
  for (std::size_t c = 0; c < 20; ++c) {
    const Dir& dir = dirs[rng.below(dirs.size())];
    const std::string cache = join(dir.path, ".cache" + std::to_string(c));
    if (::mkdirat(root_fd, cache.c_str(), 0755) != 0) die("mkdir " + cache);
    for (int i = 0; i < 50; ++i)
      write_file_at(root_fd, cache + "/entry" + std::to_string(i), small);
  }
  for (std::size_t d = 0; d < dirs.size(); d += 30)
    write_file_at(root_fd, join(dirs[d].path, ".gitignore"), "build/\n*.o\n");
}

// ---------------------------------------------------------------------------------------
// The other corpora

std::string tiny_text(std::size_t i) {
  return "line one of " + std::to_string(i) + "\nline two\n";
}

void make_wide(int root_fd) {
  char name[32];
  for (std::size_t i = 0; i < 100000; ++i) {
    std::snprintf(name, sizeof name, "file%06zu.txt", i);
    write_file_at(root_fd, name, tiny_text(i));
  }
}

void make_big(int root_fd, const Pools& pools) {
  char name[32];
  for (int i = 0; i < 10; ++i) {
    std::snprintf(name, sizeof name, "big%02d.txt", i);
    write_repeated(root_fd, name, pools.lf, 200ull * 1000 * 1000);
  }
}

// Descends through handles: the full path of the bottom is about 20,000 bytes long.
void make_deep(int root_fd, std::size_t depth) {
  int fd = ::dup(root_fd);
  if (fd < 0) die("dup");
  for (std::size_t d = 0; d < depth; ++d) {
    const int child = make_dir_at(fd, "d");
    ::close(fd);
    fd = child;
  }
  write_file_at(fd, "leaf.txt", "the bottom\n");
  ::close(fd);
}

// `dirs` directories of 999 tiny files: dirs * 1000 entries below the root.
void make_grid(int root_fd, std::size_t dirs) {
  char name[32];
  for (std::size_t d = 0; d < dirs; ++d) {
    std::snprintf(name, sizeof name, "d%04zu", d);
    const int dir_fd = make_dir_at(root_fd, name);
    for (std::size_t f = 0; f < 999; ++f) {
      std::snprintf(name, sizeof name, "f%03zu.txt", f);
      write_file_at(dir_fd, name, tiny_text(f));
    }
    ::close(dir_fd);
  }
}

constexpr std::array<std::string_view, 7> k_corpora = {"src",      "wide",    "big",     "deep",
                                                       "deephalf", "million", "hundredk"};

void make_corpus(const std::string& out_dir, std::string_view corpus, std::uint64_t seed) {
  const std::string root = out_dir + "/" + std::string(corpus);
  if (::mkdir(root.c_str(), 0755) != 0) die("mkdir " + root);
  const int root_fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_fd < 0) die("open " + root);
  // Every corpus draws from its own stream, so making one never changes another.
  std::uint64_t salt = 0xCBF29CE484222325ull;  // FNV-1a of the name
  for (const char c : corpus) salt = (salt ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
  Rng rng(seed ^ salt);
  Rng pool_rng(seed);
  Pools pools;
  if (corpus == "src" || corpus == "big") {
    pools.lf = make_pool(pool_rng, 2 * 1024 * 1024, false);
    pools.crlf = make_pool(pool_rng, 2 * 1024 * 1024, true);
  }
  if (corpus == "src") make_src(root_fd, rng, pools);
  if (corpus == "wide") make_wide(root_fd);
  if (corpus == "big") make_big(root_fd, pools);
  if (corpus == "deep") make_deep(root_fd, 10000);
  if (corpus == "deephalf") make_deep(root_fd, 5000);
  if (corpus == "million") make_grid(root_fd, 1000);
  if (corpus == "hundredk") make_grid(root_fd, 100);
  ::close(root_fd);
  const std::string stamp = root + ".stamp";
  const std::string text = std::string(k_version) + " seed " + std::to_string(seed) + "\n";
  ::unlink(stamp.c_str());
  write_file_at(AT_FDCWD, stamp, text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT_DIR [--seed N] [CORPUS...]\n", argv[0]);
    return 2;
  }
  const std::string out_dir = argv[1];
  std::uint64_t seed = 20261220;
  std::vector<std::string_view> chosen;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--seed" && i + 1 < argc) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (std::find(k_corpora.begin(), k_corpora.end(), arg) != k_corpora.end()) {
      chosen.push_back(arg);
    } else {
      std::fprintf(stderr, "make_corpus: unknown corpus or option: %s\n", argv[i]);
      return 2;
    }
  }
  if (chosen.empty()) chosen.assign(k_corpora.begin(), k_corpora.end());
  if (::mkdir(out_dir.c_str(), 0755) != 0 && errno != EEXIST) die("mkdir " + out_dir);
  for (const std::string_view corpus : chosen) make_corpus(out_dir, corpus, seed);
  return 0;
}
