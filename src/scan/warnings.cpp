#include "scan/warnings.hpp"

namespace quorvel::scan {
namespace {

// A directory's `sequenced` states.
constexpr std::uint8_t k_unlisted = 0;
constexpr std::uint8_t k_listed = 1;
constexpr std::uint8_t k_cursor_waits = 2;

}  // namespace

void WarningSequencer::start(DirNode& root) {
  stack_.push_back(Frame{&root});
  advance();
}

void WarningSequencer::listed(DirNode& node) {
  // Whoever comes second, the cursor or the lister, carries the cursor on: the exchange
  // tells the lister whether the cursor is already waiting here, and publishes what it
  // wrote before it to whichever thread reads it next.
  if (node.sequenced.exchange(k_listed, std::memory_order_acq_rel) == k_cursor_waits) advance();
}

void WarningSequencer::advance() {
  while (!stack_.empty()) {
    Frame& frame = stack_.back();
    DirNode& node = *frame.node;
    if (!frame.entered) {
      std::uint8_t unlisted = k_unlisted;
      if (node.sequenced.compare_exchange_strong(unlisted, k_cursor_waits,
                                                 std::memory_order_acq_rel))
        return;  // the lister carries on from here
      frame.entered = true;
    }
    const bool subdir_left = frame.next_subdir < node.subdirs.size();
    const bool warning_left = frame.next_warning < node.warnings.size();
    if (!subdir_left && !warning_left) {
      // Nobody reads these again; swapped out, since an assigned empty list keeps its room.
      std::vector<DirNode*>().swap(node.subdirs);
      std::vector<PlacedWarning>().swap(node.warnings);
      stack_.pop_back();
      continue;
    }
    if (warning_left && (!subdir_left || node.warnings[frame.next_warning].position <=
                                             node.subdirs[frame.next_subdir]->position)) {
      write_(node.warnings[frame.next_warning++].text);
      continue;
    }
    DirNode* next = node.subdirs[frame.next_subdir++];
    stack_.push_back(Frame{next});
  }
}

}  // namespace quorvel::scan
