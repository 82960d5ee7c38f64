#include "scan/scan.hpp"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <numeric>
#include <optional>

#include "platform/address_space.hpp"
#include "platform/cpu.hpp"
#include "platform/handle_limit.hpp"
#include "platform/path.hpp"
#include "platform/streams.hpp"
#include "scan/content.hpp"
#include "scan/examine.hpp"
#include "scan/file_workers.hpp"
#include "scan/pages_ahead.hpp"
#include "scan/walk.hpp"

namespace quorvel::scan {
namespace {

using platform::FileType;

bool path_has_hidden_component(platform::NativeStringView path) {
  const platform::PathParts parts = platform::split_path(path);
  if (is_hidden_name(platform::to_text(parts.root))) return true;
  return std::any_of(parts.names.begin(), parts.names.end(), [](platform::NativeStringView name) {
    return is_hidden_name(platform::to_text(name));
  });
}

// Handles set aside for the standard streams and what the walk opens next.
constexpr std::size_t k_handles_spared = 16;

// How many workers to start and how many directory handles may be live at once, in the
// walker and in the batches still out, before the walk waits for the workers to let go
// of theirs. Each worker holds one file open at a time, so a low descriptor limit means
// fewer workers as well as a lower budget; both stay clear of the limit, since a file
// refused for want of a descriptor would be a read error that one thread never meets.
struct Parallelism {
  std::size_t workers = 0;
  std::size_t handle_budget = 0;
  // Directories listed ahead of the walk: the threads that list them, and how many may
  // wait to be taken. Their handles count among the live ones, and the budget above
  // leaves room for them.
  std::size_t listing_threads = 0;
  std::size_t listings_ahead = 0;
  // Threads for the work after the walk (sort, index, reports), which opens nothing: every
  // CPU, where the walk has workers at all.
  std::size_t after_walk = 1;
};

// Room made in the handle table before a walk on threads starts: more than a walk of a
// few hundred thousand objects keeps open at once (about 800 on a system's /usr), few
// enough to cost only tens of kilobytes of the kernel's memory.
constexpr std::size_t k_handle_room = 4096;

// Listings read ahead, at most: enough to keep the listing threads busy while the walk
// works through the directories they have read.
constexpr std::size_t k_max_listings_ahead = 64;

// Entries the list has room for from the start of a scan on threads (50 MB of address
// space, not of memory).
constexpr std::size_t k_entries_at_once = std::size_t{1} << 18;

// Up to this many CPUs there is a file worker for each, and never fewer workers than this.
constexpr std::size_t k_all_cpus_read = 8;

// Listing threads beside the file workers: on trees of many directories, listing is much
// of the walk's own work; past a few threads, the walk cannot take in more.
Parallelism with_listing(std::size_t cpus, std::size_t workers, std::size_t handle_budget) {
  Parallelism plan{workers, handle_budget, 0, 0, cpus};
  if (handle_budget == std::numeric_limits<std::size_t>::max()) {
    plan.listings_ahead = k_max_listings_ahead;
  } else {
    // A listing waiting to be taken holds its own handle and may keep its parent's open.
    plan.listings_ahead = std::min(k_max_listings_ahead, handle_budget / 8);
    plan.handle_budget = handle_budget - 2 * plan.listings_ahead;
  }
  if (plan.listings_ahead > 0) plan.listing_threads = std::clamp<std::size_t>(workers / 4, 1, 4);
  // On a few CPUs every one of them reads files. On more, the walking thread and the
  // listing threads get CPUs of their own: a file worker more would only wait on them,
  // and take from them the CPU time they need to keep every worker busy.
  if (workers > k_all_cpus_read)
    plan.workers = std::max(k_all_cpus_read, workers - plan.listing_threads - 1);
  return plan;
}

Parallelism parallelism() {
  const std::size_t cpus = platform::usable_cpus();
  if (cpus <= 1) return {};
  // Under a limit on address space every worker's stack and read buffer come out of what
  // one thread would have had for its files and its report, so a run that fits on one
  // thread might not on many: such a run keeps to one.
  if (platform::address_space_limit()) return {};
  const std::optional<std::size_t> limit = platform::open_handle_limit();
  if (!limit) return with_listing(cpus, cpus, std::numeric_limits<std::size_t>::max());
  const std::size_t walk = Walker::k_max_open_listings + 1;
  if (*limit < k_handles_spared + walk) return {};
  const std::size_t usable = *limit - k_handles_spared;
  // A quarter of what is left after the walk's own listings goes to workers' files, the
  // rest to directories that workers still need.
  const std::size_t workers = std::min(cpus, (usable - walk) / 4);
  if (workers <= 1) return {};
  return with_listing(cpus, workers, usable - workers);
}

}  // namespace

std::size_t usable_threads() {
  return parallelism().after_walk;
}

bool is_hidden_name(std::string_view name) {
  return !name.empty() && name.front() == '.' && name != "." && name != "..";
}

std::string rel_path_text(platform::NativeStringView raw_relative) {
  if (raw_relative.empty()) return ".";
  std::string text = platform::to_text(raw_relative);
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

namespace {

// A list of `n` value-initialised elements whose pages are made present first.
template <class T>
std::vector<T> present_list(std::size_t n, std::size_t threads) {
  std::vector<T> list;
  list.reserve(n);
  make_present(list.data(), n * sizeof(T), threads);
  list.resize(n);
  return list;
}

// Room for `n` entries: a new list whose pages for the entries there are now are made
// present on up to `threads` threads before they move in, not by the moving. The rest
// of its room is left to be made present as it is written.
void grow(std::vector<Entry>& entries, std::size_t n, std::size_t threads) {
  std::vector<Entry> bigger;
  bigger.reserve(n);
  make_present(bigger.data(), entries.size() * sizeof(Entry), threads);
  bigger.insert(bigger.end(), std::make_move_iterator(entries.begin()),
                std::make_move_iterator(entries.end()));
  entries.swap(bigger);
}

// Moves the entries of the cycle of `order` through `start` to their places, one after
// the other, and marks its slots done (pointing at themselves).
void move_cycle(std::vector<Entry>& entries, std::vector<std::size_t>& order, std::size_t start) {
  Entry held = std::move(entries[start]);
  std::size_t hole = start;
  for (;;) {
    const std::size_t from = order[hole];
    order[hole] = hole;
    if (from == start) {
      entries[hole] = std::move(held);
      return;
    }
    entries[hole] = std::move(entries[from]);
    hole = from;
  }
}

// Moves, on each of `threads` threads, the cycles of `order` that lie wholly within one
// part of the list; the rest are left as they are. A walk reports each directory's
// members in the file system's own order and sorting mostly reorders them among
// themselves, so nearly every cycle stays within a directory's stretch of the list. A
// thread reads and writes only the slots of its own part: where a cycle leaves the part,
// the slots it passes on the way out are marked, and no walk goes over them again.
void permute_within_parts(std::vector<Entry>& entries, std::vector<std::size_t>& order,
                          std::size_t threads) {
  constexpr std::size_t k_part_min = 4 * 1024;
  const Parts cut = Parts::of(order.size(), threads, k_part_min);
  run_in_parallel(cut.count, cut.count, [&](std::size_t part) {
    const std::size_t lo = cut.begin(part);
    const std::size_t hi = cut.begin(part + 1);
    std::vector<bool> leaves(hi - lo);  // on a cycle that leaves the part
    const auto open = [&](std::size_t at) { return at >= lo && at < hi && !leaves[at - lo]; };
    for (std::size_t i = lo; i < hi; ++i) {
      if (order[i] == i || leaves[i - lo]) continue;
      std::size_t at = order[i];
      while (at != i && open(at)) at = order[at];
      if (at == i) {
        move_cycle(entries, order, i);
      } else {
        for (at = i; open(at); at = order[at]) leaves[at - lo] = true;
      }
    }
  });
}

// Moves, side by side, every cycle of `order` that passes through a sampled slot (one
// in k_step): each sampled slot begins a segment of its cycle that runs up to the next
// sampled slot on it, and the segments move on their own, each having first set aside
// the entry at its start, which the segment before it on the cycle takes last. A segment
// reads and writes only its own slots, so no cycle is followed from end to end on one
// thread: a million entries in random order make one cycle of most of them.
void permute_by_segments(std::vector<Entry>& entries, std::vector<std::size_t>& order,
                         std::size_t threads) {
  constexpr std::size_t k_step = 64;
  constexpr std::size_t k_segments_min = 64;  // a thread's share, at the least
  const std::size_t samples = (order.size() + k_step - 1) / k_step;
  std::vector<Entry> held = present_list<Entry>(samples, threads);
  const Parts cut = Parts::of(samples, threads, k_segments_min);
  run_in_parallel(cut.count, cut.count, [&](std::size_t part) {
    for (std::size_t s = cut.begin(part); s < cut.begin(part + 1); ++s)
      if (order[s * k_step] != s * k_step) held[s] = std::move(entries[s * k_step]);
  });
  run_in_parallel(cut.count, cut.count, [&](std::size_t part) {
    for (std::size_t s = cut.begin(part); s < cut.begin(part + 1); ++s) {
      for (std::size_t hole = s * k_step; order[hole] != hole;) {
        const std::size_t from = order[hole];
        order[hole] = hole;
        if (from % k_step == 0) {
          entries[hole] = std::move(held[from / k_step]);
        } else {
          entries[hole] = std::move(entries[from]);
          hole = from;
        }
      }
    }
  });
}

// Puts entries[order[i]] at i for every i, cycle by cycle, so that no second entry list is
// needed (a million entries would need 200 MB more). The entries move at random, so it is
// the moving that costs, and on threads it is shared out twice: cycles through sampled
// slots move in segments, then those that lie within a part of the list move part by
// part. A cycle left by both (short, and across parts) is moved here.
void permute_in_place(std::vector<Entry>& entries, std::vector<std::size_t>& order,
                      std::size_t threads) {
  if (threads > 1) {
    permute_by_segments(entries, order, threads);
    permute_within_parts(entries, order, threads);
  }
  for (std::size_t i = 0; i < order.size(); ++i)
    if (order[i] != i) move_cycle(entries, order, i);
}

}  // namespace

void sort_entries(std::vector<Entry>& entries, std::size_t threads) {
  // Sort compact keys, not the entries: the first sixteen bytes of each path as two
  // big-endian words decide nearly every comparison without touching the entries, which
  // lie scattered in memory. Zero padding is safe since a path never holds a NUL byte, and
  // the index as the last tie-break keeps equal paths in walk order; with it no two keys
  // are equal, so any way of sorting them gives the one order.
  struct Key {
    std::uint64_t head;
    std::uint64_t next;
    std::size_t index;
  };
  const auto word = [](std::string_view path, std::size_t at) {
    std::uint64_t value = 0;
    for (std::size_t i = at; i < at + 8; ++i)
      value = (value << 8) | (i < path.size() ? static_cast<unsigned char>(path[i]) : 0u);
    return value;
  };
  const auto less = [&](const Key& a, const Key& b) {
    if (a.head != b.head) return a.head < b.head;
    if (a.next != b.next) return a.next < b.next;
    const std::string_view x = entries[a.index].rel_path;
    const std::string_view y = entries[b.index].rel_path;
    const int rest = x.substr(std::min<std::size_t>(16, x.size()))
                         .compare(y.substr(std::min<std::size_t>(16, y.size())));
    return rest != 0 ? rest < 0 : a.index < b.index;
  };
  const std::size_t n = entries.size();
  std::vector<Key> keys = present_list<Key>(n, threads);
  // Each thread makes and sorts the keys of one part, then the parts are merged in pairs,
  // round by round. Every merge of a round is cut into pieces of its output, one for each
  // thread the round has for it, so that the last rounds, with one or two merges, still
  // keep every thread busy. Small lists are not worth a thread.
  constexpr std::size_t k_part_min = 4 * 1024;
  const Parts cut = Parts::of(n, threads, k_part_min);
  const std::size_t parts = cut.count;
  const auto bound = [&](std::size_t part) { return cut.begin(std::min(part, parts)); };
  run_in_parallel(parts, parts, [&](std::size_t part) {
    for (std::size_t i = bound(part); i < bound(part + 1); ++i)
      keys[i] = {word(entries[i].rel_path, 0), word(entries[i].rel_path, 8), i};
    std::sort(keys.begin() + static_cast<std::ptrdiff_t>(bound(part)),
              keys.begin() + static_cast<std::ptrdiff_t>(bound(part + 1)), less);
  });
  // How many of the first `k` keys of the merge of the sorted runs a and b come from a.
  const auto taken_from_a = [&](const Key* a, std::size_t a_size, const Key* b, std::size_t b_size,
                                std::size_t k) {
    std::size_t low = k > b_size ? k - b_size : 0;
    std::size_t high = std::min(k, a_size);
    while (low < high) {
      const std::size_t mid = low + (high - low) / 2;
      if (less(b[k - mid - 1], a[mid])) {
        high = mid;
      } else {
        low = mid + 1;
      }
    }
    return low;
  };
  if (parts > 1) {
    std::vector<Key> merged = present_list<Key>(n, threads);
    for (std::size_t width = 1; width < parts; width *= 2) {
      const std::size_t pairs = (parts + 2 * width - 1) / (2 * width);
      const std::size_t pieces = std::max<std::size_t>(1, threads / pairs);
      run_in_parallel(pairs * pieces, threads, [&](std::size_t task) {
        const std::size_t first = task / pieces * 2 * width;
        const Key* a = keys.data() + bound(first);
        const std::size_t a_size = bound(first + width) - bound(first);
        const Key* b = keys.data() + bound(first + width);
        const std::size_t b_size = bound(first + 2 * width) - bound(first + width);
        const Parts out{a_size + b_size, pieces};
        const std::size_t begin = out.begin(task % pieces);
        const std::size_t end = out.begin(task % pieces + 1);
        const std::size_t a_begin = taken_from_a(a, a_size, b, b_size, begin);
        const std::size_t a_end = taken_from_a(a, a_size, b, b_size, end);
        std::merge(a + a_begin, a + a_end, b + (begin - a_begin), b + (end - a_end),
                   merged.begin() + static_cast<std::ptrdiff_t>(bound(first) + begin), less);
      });
      keys.swap(merged);
    }
  }
  std::vector<std::size_t> order = present_list<std::size_t>(entries.size(), threads);
  for (std::size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].index;
  keys = {};
  permute_in_place(entries, order, threads);
}

util::Result<ScanResult> scan(const platform::NativeString& root_path, const ScanOptions& options) {
  auto canonical = platform::canonicalize(root_path);
  if (!canonical)
    return std::move(canonical).error().wrap("cannot canonicalize root path " +
                                             platform::to_text(root_path));
  const platform::NativeString& canonical_root = *canonical;
  std::vector<Entry> entries;

  const auto warn = [&](std::string_view text) {
    std::string line = "[quorvel] walk error: ";
    line.append(text);
    line.push_back('\n');
    if (options.on_warning) {
      options.on_warning(line);
    } else {
      (void)platform::write_all(platform::Stream::error, line);
    }
  };

  const std::uint64_t unlimited = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t max_depth = unlimited;
  // --depth N counts levels below the root's own members (0: the members alone), while
  // the walker's limit is the deepest depth it reports with the root at depth 0: N + 1.
  if (options.depth && *options.depth != unlimited) max_depth = *options.depth + 1;
  const bool drop_all = !options.include_hidden && path_has_hidden_component(canonical_root);

  // One CPU, or a system that refuses threads, leaves every file to this thread.
  const Parallelism plan = parallelism();
  // Growing the table once the threads below run would stall every one of them that
  // opens something, each time it grows, for as long as the kernel takes to retire the
  // old table (10 to 20 ms measured, about a tenth of a whole scan of /usr).
  if (plan.workers > 1) platform::reserve_handles(k_handle_room);
  Walker walker(canonical_root, max_depth);
  if (plan.listings_ahead > 0) walker.read_ahead(plan.listing_threads, plan.listings_ahead);
  ContentReader reader(options.max_bytes, options.parts.content);
  std::unique_ptr<FileWorkers> workers;
  if (plan.workers > 1) {
    workers = std::make_unique<FileWorkers>(plan.workers, options.max_bytes, options.parts.content,
                                            options.progress);
    if (!workers->started()) workers.reset();
  }
  std::optional<PagesAhead> pages;
  if (workers) {
    // Room for many entries at once: only the entries written take memory, while moving
    // the list each time it outgrew its room took the walking thread, which every other
    // thread waits on, a tenth of its time on a tree of a few hundred thousand objects.
    try {
      entries.reserve(k_entries_at_once);
    } catch (const std::bad_alloc&) {
      // Made as the list grows, then.
    }
    pages.emplace();
  }
  WalkItem item;
  while (walker.next(item)) {
    if (item.is_error) {
      warn(item.error_text);
      continue;
    }
    if (!options.include_hidden && (drop_all || item.hidden)) continue;
    // A directory of many members is room made once, not the list moved again and again.
    if (const std::size_t ahead = walker.members_ahead();
        entries.capacity() - entries.size() <= ahead)
      grow(entries, std::max(entries.size() + ahead + 1, 2 * entries.capacity()),
           workers ? plan.after_walk : 1);
    Entry& entry = entries.emplace_back();
    if (pages)
      pages->wrote(entries.data(), entries.capacity() * sizeof(Entry),
                   entries.size() * sizeof(Entry));
    entry.rel_path = rel_path_text(item.path.substr(std::min(item.rel_offset, item.path.size())));
    if (options.parts.abs_paths) entry.abs_path = platform::NativeString(item.path);
    entry.is_dir = item.type == FileType::directory;
    entry.is_file = item.type == FileType::regular;
    entry.is_symlink = item.type == FileType::symlink;
    const platform::Handle* dir = item.dir ? &item.dir->handle() : nullptr;
    bool queued = false;
    if (workers && dir != nullptr) {
      workers->add(entries, entries.size() - 1, item.dir, item.name, entry.is_file);
      queued = true;
      // Directories whose members are still to be examined keep their handles open; past
      // the budget, the walk waits until the workers have let go of them.
      if (walker.open_handles() > plan.handle_budget) workers->drain(entries);
    } else if (entry.is_file) {
      apply_outcome(entry, examine_file(dir, item.name, item.path, reader));
    } else {
      apply_outcome(entry, examine_other(dir, item.name, item.path));
    }
    if (options.progress != nullptr) {
      options.progress->objects.fetch_add(1, std::memory_order_relaxed);
      // A queued file's bytes are counted by the worker that reads it.
      if (entry.is_file && !queued)
        options.progress->bytes.fetch_add(entry.size_bytes, std::memory_order_relaxed);
      if (options.progress->on_step) options.progress->on_step();
    }
  }
  if (workers) workers->drain(entries);
  const std::size_t sort_threads = workers ? plan.after_walk : 1;
  workers.reset();
  sort_entries(entries, sort_threads);
  return ScanResult::from_sorted(platform::to_text(root_path), canonical_root, std::move(entries),
                                 options.parts, sort_threads);
}

}  // namespace quorvel::scan
