/*
 * Measures what this process may use on Linux: CPUs by affinity mask and by control group quota,
 * open descriptors, and RAM plus swap. The quota takes the longest path: quota_cpus reads the
 * process's groups from /proc/self/cgroup, walks each relevant group directory up to its mount
 * point and keeps the smallest result. A figure that cannot be had comes back as nullopt, except
 * that affinity_cpus falls back to the online CPUs and then to 1. Nothing measured is kept between
 * calls.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "platform/limits.hpp"

namespace quorvel::platform {
namespace {

// A small control file read whole; empty when it cannot be read. The buffer is on the
// heap: this runs on the main thread, whose stack may be a few kilobytes in all.
std::string read_small_file(const std::string& path) {
  constexpr std::size_t k_most = 64 * 1024;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text(4096, '\0');
  std::size_t have = 0;
  for (;;) {
    // The buffer doubles from 4096 bytes to 65536 at most; a longer file is returned cut off
    // there.
    if (have == text.size()) {
      if (text.size() >= k_most) break;
      text.resize(text.size() * 2);
    }
    const ssize_t got = ::read(fd, text.data() + have, text.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    have += static_cast<std::size_t>(got);
  }
  ::close(fd);
  text.resize(have);
  return text;
}

// The whole file must be one decimal number once trailing newlines and spaces are gone: "100000\n"
// gives 100000 and "-1\n" gives -1, but "max", "5 6" or an empty file gives nullopt.
std::optional<std::int64_t> read_number(const std::string& path) {
  const std::string text = read_small_file(path);
  std::string_view digits(text);
  while (!digits.empty() && (digits.back() == '\n' || digits.back() == ' '))
    digits.remove_suffix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty())
    return std::nullopt;
  return value;
}

// The control group directories from the process's own group up to the mount point: a
// quota set on any ancestor limits the process as well.
std::vector<std::string> group_and_ancestors(const std::string& mount, std::string group) {
  std::vector<std::string> dirs;
  for (;;) {
    while (!group.empty() && group.back() == '/') group.pop_back();
    // For group "/a/b" this adds mount + "/a/b", mount + "/a", then the mount itself; group "/"
    // adds the mount alone.
    dirs.push_back(mount + group);
    if (group.empty()) break;
    group.resize(group.rfind('/') == std::string::npos ? 0 : group.rfind('/'));
  }
  return dirs;
}

bool lists_cpu_controller(std::string_view controllers) {
  while (!controllers.empty()) {
    // Compares whole names, so "cpu,cpuacct" matches and "cpuset" does not. The min turns a
    // missing comma into the end of the list, which keeps remove_prefix within bounds.
    const std::size_t comma = std::min(controllers.find(','), controllers.size());
    if (controllers.substr(0, comma) == "cpu") return true;
    controllers.remove_prefix(std::min(comma + 1, controllers.size()));
  }
  return false;
}

}  // namespace

std::size_t affinity_cpus() {
  // Machines with more CPUs than a default cpu_set_t holds need a larger set.
  for (int cpus = CPU_SETSIZE; cpus <= 1 << 20; cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(static_cast<std::size_t>(cpus));
    if (set == nullptr) break;
    const std::size_t size = CPU_ALLOC_SIZE(static_cast<std::size_t>(cpus));
    CPU_ZERO_S(size, set);
    if (::sched_getaffinity(0, size, set) == 0) {
      const int count = CPU_COUNT_S(size, set);
      CPU_FREE(set);
      return count > 0 ? static_cast<std::size_t>(count) : 1;
    }
    CPU_FREE(set);
    // EINVAL means the set is smaller than the kernel's mask, so a doubled one is tried; any other
    // error goes to the online count.
    if (errno != EINVAL) break;
  }
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<std::size_t>(online) : 1;
}

std::optional<std::size_t> quota_cpus(const std::string& root) {
  const std::string base = root == "/" ? std::string() : root;
  const std::string groups = read_small_file(base + "/proc/self/cgroup");
  std::optional<std::size_t> tightest;
  // Keeps the minimum and skips unknown values: 4, nullopt, 2 leaves 2.
  const auto consider = [&tightest](std::optional<std::size_t> cpus) {
    if (cpus && (!tightest || *cpus < *tightest)) tightest = cpus;
  };
  std::string_view rest(groups);
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    // "hierarchy-id:controllers:path"
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string path(line.substr(second + 1));
    // The unified hierarchy's line has id 0 and no controllers, as in "0::/a/b".
    if (line.substr(0, first) == "0" && controllers.empty()) {
      for (const std::string& dir : group_and_ancestors(base + "/sys/fs/cgroup", path))
        consider(cpus_for_cpu_max(read_small_file(dir + "/cpu.max")));
      continue;
    }
    if (!lists_cpu_controller(controllers)) continue;
    // The controller may be mounted under either name; files missing under one read as nullopt and
    // are passed over.
    for (const char* mount : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
      for (const std::string& dir : group_and_ancestors(base + mount, path)) {
        const auto quota = read_number(dir + "/cpu.cfs_quota_us");
        const auto period = read_number(dir + "/cpu.cfs_period_us");
        if (quota && period) consider(cpus_for_quota(*quota, *period));
      }
    }
  }
  return tightest;
}

// With descriptors 0, 1 and 2 open, the listing shows four entries, its own included, and the
// result is 3.
std::optional<std::size_t> open_handle_count() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return std::nullopt;
  std::size_t count = 0;
  while (const struct dirent* member = ::readdir(dir))
    if (member->d_name[0] != '.') ++count;
  ::closedir(dir);
  // The listing's own descriptor is gone again.
  return count > 0 ? count - 1 : 0;
}

std::optional<std::uint64_t> memory_capacity() {
  struct sysinfo info {};
  if (::sysinfo(&info) != 0) return std::nullopt;
  const std::uint64_t unit = info.mem_unit == 0 ? 1 : info.mem_unit;
  // Both totals count units of mem_unit bytes, and are widened first so the arithmetic is 64-bit
  // even where long is 32.
  return (static_cast<std::uint64_t>(info.totalram) + static_cast<std::uint64_t>(info.totalswap)) *
         unit;
}

}  // namespace quorvel::platform
