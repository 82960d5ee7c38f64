#include "scan/sort.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>

#include "util/parallel.hpp"
#include "util/tuning.hpp"

namespace quorvel::scan {
namespace {

// A compact sort key: the first sixteen bytes of a path as two big-endian words decide
// nearly every comparison without touching the entries, which lie scattered in memory.
// Zero padding is safe since a path never holds a NUL byte.
struct Key {
  std::uint64_t head;
  std::uint64_t next;
  std::uint32_t block;
  std::uint32_t offset;
};

std::uint64_t word(std::string_view path, std::size_t at) {
  std::uint64_t value = 0;
  for (std::size_t i = at; i < at + 8; ++i)
    value = (value << 8) | (i < path.size() ? static_cast<unsigned char>(path[i]) : 0u);
  return value;
}

// Orders keys by path, then by `tied` for equal paths; with that, no two keys are
// equal, so any way of sorting them gives the one order.
template <class Path, class Tied>
class KeyOrder {
 public:
  KeyOrder(const Path& path, const Tied& tied) : path_(path), tied_(tied) {}
  bool operator()(const Key& a, const Key& b) const {
    if (a.head != b.head) return a.head < b.head;
    if (a.next != b.next) return a.next < b.next;
    const std::string_view x = path_(a);
    const std::string_view y = path_(b);
    const int rest = x.substr(std::min<std::size_t>(16, x.size()))
                         .compare(y.substr(std::min<std::size_t>(16, y.size())));
    return rest != 0 ? rest < 0 : tied_(a, b);
  }

 private:
  const Path& path_;
  const Tied& tied_;
};

// How many of the first `k` keys of the merge of the sorted runs a and b come from a.
template <class Less>
std::size_t taken_from_a(const Key* a, std::size_t a_size, const Key* b, std::size_t b_size,
                         std::size_t k, const Less& less) {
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
}

// Sorts the keys: each thread sorts one part, then the parts are merged in pairs, round
// by round. Every merge of a round is cut into pieces of its output, one for each thread
// the round has for it, so that the last rounds, with one or two merges, still keep
// every thread busy. Small lists are not worth a thread.
// The keys live in arrays left uninitialised until threads write them, each its own part:
// the first write of each fresh page, a fault and the page cleared, is then shared out
// too, which on one thread cost more than the sort itself.
using Keys = std::unique_ptr<Key[]>;

template <class Less>
void sort_keys(Keys& keys, std::size_t n, const Less& less, util::ThreadPool* pool) {
  const std::size_t threads = pool != nullptr ? pool->size() : 1;
  const util::Parts cut = util::Parts::of(n, threads, util::k_part_least);
  const std::size_t parts = cut.count;
  if (parts <= 1 || pool == nullptr) {
    std::sort(keys.get(), keys.get() + n, less);
    return;
  }
  const auto bound = [&](std::size_t part) { return cut.begin(std::min(part, parts)); };
  util::parallel_for(*pool, parts, [&](std::size_t part) {
    std::sort(keys.get() + bound(part), keys.get() + bound(part + 1), less);
  });
  Keys merged(new Key[n]);
  for (std::size_t width = 1; width < parts; width *= 2) {
    const std::size_t pairs = (parts + 2 * width - 1) / (2 * width);
    const std::size_t pieces = std::max<std::size_t>(1, threads / pairs);
    util::parallel_for(*pool, pairs * pieces, [&](std::size_t task) {
      const std::size_t first = task / pieces * 2 * width;
      const Key* a = keys.get() + bound(first);
      const std::size_t a_size = bound(first + width) - bound(first);
      const Key* b = keys.get() + bound(first + width);
      const std::size_t b_size = bound(first + 2 * width) - bound(first + width);
      const util::Parts out{a_size + b_size, pieces};
      const std::size_t begin = out.begin(task % pieces);
      const std::size_t end = out.begin(task % pieces + 1);
      const std::size_t a_begin = taken_from_a(a, a_size, b, b_size, begin, less);
      const std::size_t a_end = taken_from_a(a, a_size, b, b_size, end, less);
      std::merge(a + a_begin, a + a_end, b + (begin - a_begin), b + (end - a_end),
                 merged.get() + bound(first) + begin, less);
    });
    keys.swap(merged);
  }
}

}  // namespace

EntryList sort_walked(Walked&& walked, util::ThreadPool& pool) {
  // Where each block's keys begin, so that the keys are made block by block side by side.
  std::vector<std::size_t> first(walked.entries.size() + 1, 0);
  for (std::size_t b = 0; b < walked.entries.size(); ++b)
    first[b + 1] = first[b] + walked.entries[b].size();
  const std::size_t n = first.back();
  Keys keys(new Key[n]);
  util::parallel_for(pool, walked.entries.size(), [&](std::size_t b) {
    const std::vector<Entry>& block = walked.entries[b];
    for (std::size_t o = 0; o < block.size(); ++o) {
      const std::string_view path = block[o].rel_path;
      keys[first[b] + o] = {word(path, 0), word(path, 8), static_cast<std::uint32_t>(b),
                            static_cast<std::uint32_t>(o)};
    }
  });
  const auto path = [&](const Key& k) -> std::string_view {
    return walked.entries[k.block][k.offset].rel_path;
  };
  const auto tied = [&](const Key& a, const Key& b) {
    return walked_before(walked.places[a.block][a.offset], walked.places[b.block][b.offset]);
  };
  sort_keys(keys, n, KeyOrder(path, tied), &pool);
  std::unique_ptr<const Entry*[]> order(new const Entry*[n]);
  const util::Parts cut = util::Parts::of(n, pool.size(), util::k_part_least);
  util::parallel_for(pool, cut.count, [&](std::size_t part) {
    for (std::size_t i = cut.begin(part); i < cut.begin(part + 1); ++i)
      order[i] = &walked.entries[keys[i].block][keys[i].offset];
  });
  return EntryList(std::move(walked.entries), std::move(order), n, std::move(walked.natives));
}

void sort_entries(std::vector<Entry>& entries) {
  const std::size_t n = entries.size();
  Keys keys(new Key[n]);
  for (std::size_t i = 0; i < n; ++i)
    keys[i] = {word(entries[i].rel_path, 0), word(entries[i].rel_path, 8), 0,
               static_cast<std::uint32_t>(i)};
  const auto path = [&](const Key& k) -> std::string_view { return entries[k.offset].rel_path; };
  const auto tied = [](const Key& a, const Key& b) { return a.offset < b.offset; };
  sort_keys(keys, n, KeyOrder(path, tied), nullptr);
  std::vector<Entry> sorted;
  sorted.reserve(n);
  for (std::size_t i = 0; i < n; ++i) sorted.push_back(std::move(entries[keys[i].offset]));
  entries.swap(sorted);
}

}  // namespace quorvel::scan
