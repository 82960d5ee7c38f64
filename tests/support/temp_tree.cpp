/*
 * Builds a throwaway tree below a fresh mkdtemp directory and deletes it in the destructor. The
 * constructor settles root_, which the other methods only read. A method that adds an entry first
 * makes the missing parents, then makes the entry and returns the tree, so calls can be chained.
 * Failures while building throw, while removal ignores the outcome of its tools.
 */
#include "support/temp_tree.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "support/run_quorvel.hpp"

extern char** environ;

namespace quorvel::testing {
namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Makes each directory that ends at a slash: for "a/b/c" first "a", then "a/b". The last name is
// left to the caller, and directories that exist already are accepted.
void make_parents(const std::string& root, std::string_view rel) {
  std::size_t slash = 0;
  while ((slash = rel.find('/', slash)) != std::string_view::npos) {
    const std::string dir = root + "/" + std::string(rel.substr(0, slash));
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) fail("mkdir " + dir);
    ++slash;
  }
}

// Returns the raw wait status, not an exit code, or -1 when the program could not be started. It
// searches PATH and passes on this process's environment unchanged.
int spawn_and_wait(std::vector<std::string> words) {
  std::vector<char*> argv = spawn_words(words);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

void remove_tree(const std::string& path) {
  // The system tools cope with trees deeper than any path length and with modes that
  // forbid entering; that is exactly what some tests leave behind.
  spawn_and_wait({"chmod", "-R", "u+rwx", "--", path});
  // Must come after the chmod: rm cannot empty a directory that its user may not read, write and
  // enter.
  spawn_and_wait({"rm", "-rf", "--", path});
}

TempTree::TempTree(Place place) {
  const char* tmpdir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  std::string base = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  // Without a usable /dev/shm the tree quietly goes to the temporary directory.
  if (place == Place::memory && ::access("/dev/shm", W_OK | X_OK) == 0) base = "/dev/shm";
  std::string templ = base + "/quorvel-test-XXXXXX";
  // mkdtemp writes the chosen name over the X characters in place and makes the directory with
  // mode 0700, which is why the mode is widened below.
  if (::mkdtemp(templ.data()) == nullptr) fail("mkdtemp");
  // Canonical from the start, so tests can compare absolute paths directly.
  char* real = ::realpath(templ.c_str(), nullptr);
  if (real == nullptr) fail("realpath");
  root_ = real;
  std::free(real);
  ::chmod(root_.c_str(), 0755);
}

// Once the delegated constructor has finished, the destructor runs even if file() throws here, so
// a half-filled tree is removed too.
TempTree::TempTree(std::initializer_list<File> files) : TempTree() {
  for (const File& f : files) file(f.path, f.content);
}

TempTree::~TempTree() {
  remove_tree(root_);
}

std::string TempTree::path(std::string_view rel) const {
  if (rel.empty() || rel == ".") return root_;
  return root_ + "/" + std::string(rel);
}

// An existing file is emptied and rewritten; empty content leaves an empty file.
const TempTree& TempTree::file(std::string_view rel, std::string_view content) const {
  make_parents(root_, rel);
  const std::string p = path(rel);
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) fail("create " + p);
  std::size_t done = 0;
  while (done < content.size()) {
    // write may take fewer bytes than asked for, so each round goes on from what is done.
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) fail("write " + p);
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return *this;
}

const TempTree& TempTree::dir(std::string_view rel) const {
  make_parents(root_, rel);
  const std::string p = path(rel);
  // An existing directory is accepted here, whereas links, pipes and sockets fail if the name is
  // taken.
  if (::mkdir(p.c_str(), 0755) != 0 && errno != EEXIST) fail("mkdir " + p);
  return *this;
}

const TempTree& TempTree::symlink(std::string_view rel, std::string_view target) const {
  make_parents(root_, rel);
  const std::string p = path(rel);
  // The target is stored as given, not joined to the root, and need not exist. The leading ::
  // picks the system call over this method.
  if (::symlink(std::string(target).c_str(), p.c_str()) != 0) fail("symlink " + p);
  return *this;
}

const TempTree& TempTree::fifo(std::string_view rel) const {
  make_parents(root_, rel);
  const std::string p = path(rel);
  if (::mkfifo(p.c_str(), 0644) != 0) fail("mkfifo " + p);
  return *this;
}

const TempTree& TempTree::socket(std::string_view rel) const {
  make_parents(root_, rel);
  const std::string p = path(rel);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The terminating null must fit as well: with the 108 bytes Linux gives sun_path, 107 characters
  // pass and 108 throw.
  if (p.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long: " + p);
  std::memcpy(address.sun_path, p.c_str(), p.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) fail("socket " + p);
  // bind creates the socket file, which stays after the descriptor is closed.
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  if (!bound) fail("bind " + p);
  return *this;
}

const TempTree& TempTree::chmod(std::string_view rel, unsigned mode) const {
  const std::string p = path(rel);
  // Makes no parents: the entry must exist. For a symbolic link the mode of its target changes.
  if (::chmod(p.c_str(), static_cast<mode_t>(mode)) != 0) fail("chmod " + p);
  return *this;
}

}  // namespace quorvel::testing
