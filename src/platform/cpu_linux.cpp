/*
 * Counts the CPUs the calling thread may run on and lowers that count to the tightest quota among
 * its control groups. The affinity count comes first, and control files are read only if it
 * exceeds one. Each relevant line of /proc/self/cgroup is turned into directories from the group
 * up to the mount, and the smallest quota met there wins. An absent file or unparsable number
 * drops that one candidate and leaves the result to the others.
 */
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cpu.hpp"

namespace quorvel::platform {
namespace {

// A small control file read whole; empty when it cannot be read.
std::string read_small_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // The size check ends the loop once more than 65536 bytes are held, so a large file cannot
    // grow the string without bound; a failed read ends it too and keeps what was gathered.
    if (got <= 0 || text.size() > 65536) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

std::size_t affinity_cpus() {
  // Machines with more CPUs than a default cpu_set_t holds need a larger set.
  for (int cpus = CPU_SETSIZE; cpus <= 1 << 20; cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(static_cast<std::size_t>(cpus));
    if (set == nullptr) break;
    const std::size_t size = CPU_ALLOC_SIZE(static_cast<std::size_t>(cpus));
    CPU_ZERO_S(size, set);
    // Pid 0 means the calling thread. The kernel answers EINVAL when the set is smaller than its
    // own mask, the one error worth another round with a doubled size.
    if (::sched_getaffinity(0, size, set) == 0) {
      const int count = CPU_COUNT_S(size, set);
      CPU_FREE(set);
      return count > 0 ? static_cast<std::size_t>(count) : 1;
    }
    CPU_FREE(set);
    if (errno != EINVAL) break;
  }
  // The online count ignores affinity, but still gives a figure when no mask could be read.
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<std::size_t>(online) : 1;
}

std::optional<std::int64_t> read_number(const std::string& path) {
  const std::string text = read_small_file(path);
  std::string_view digits(text);
  while (!digits.empty() && (digits.back() == '\n' || digits.back() == ' '))
    digits.remove_suffix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole text has to be one number: "100000\n" gives 100000, an empty or unreadable file
  // gives nothing. A quota of -1 passes here and is turned away by cpus_for_quota().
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
    dirs.push_back(mount + group);
    if (group.empty()) break;
    // Cuts the last component: "/a/b" yields mount/a/b, mount/a and the mount itself, while "/" is
    // stripped to nothing and yields the mount alone.
    group.resize(group.rfind('/') == std::string::npos ? 0 : group.rfind('/'));
  }
  return dirs;
}

// The tightest CPU quota of the process's control groups, version 2 or version 1.
std::optional<std::size_t> quota_cpus() {
  const std::string groups = read_small_file("/proc/self/cgroup");
  std::optional<std::size_t> tightest;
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
    if (line.substr(0, first) == "0" && controllers.empty()) {
      for (const std::string& dir : group_and_ancestors("/sys/fs/cgroup", path))
        consider(cpus_for_cpu_max(read_small_file(dir + "/cpu.max")));
      continue;
    }
    bool has_cpu = false;
    std::string_view list = controllers;
    while (!list.empty()) {
      const std::size_t comma = std::min(list.find(','), list.size());
      // Whole names are compared, so "cpuset" or "cpuacct" does not pass for "cpu".
      if (list.substr(0, comma) == "cpu") has_cpu = true;
      list.remove_prefix(std::min(comma + 1, list.size()));
    }
    if (!has_cpu) continue;
    // The version 1 controller may be mounted under either name; directories that do not exist
    // yield no numbers and are passed over.
    for (const char* mount : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
      for (const std::string& dir : group_and_ancestors(mount, path)) {
        const auto quota = read_number(dir + "/cpu.cfs_quota_us");
        const auto period = read_number(dir + "/cpu.cfs_period_us");
        if (quota && period) consider(cpus_for_quota(*quota, *period));
      }
    }
  }
  return tightest;
}

}  // namespace

std::size_t usable_cpus() {
  std::size_t cpus = affinity_cpus();
  // One CPU cannot be lowered further; spare the control files.
  if (cpus > 1) {
    if (const auto quota = quota_cpus()) cpus = std::min(cpus, *quota);
  }
  // With 64 CPUs in the mask, a quota of 2.5 CPUs gives 3, and no quota gives the cap of 32.
  return std::clamp<std::size_t>(cpus, 1, k_max_usable_cpus);
}

}  // namespace quorvel::platform
