#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "platform/native_string.hpp"
#include "util/error.hpp"

namespace quorvel::scan {

struct DirNode;

// An entry's place in the walk: the directory it was listed in and its position in that
// listing, counted from 1 (the root: no directory, position 0). Compared as the sequence
// of listing positions that leads to it, a place tells where the walk on one thread
// would have met the entry, however many threads walked.
struct Place {
  const DirNode* dir = nullptr;
  std::uint32_t position = 0;
};

// Whether `a` comes before `b` in the walk's pre-order; a directory before its members.
bool walked_before(const Place& a, const Place& b);

// A warning that belongs at a position of a directory's listing: before the member at
// that position (0: before every member; one past the last: after them all).
struct PlacedWarning {
  std::uint32_t position = 0;
  std::string text;
};

// A directory the walk lists: a unit of work for any thread, and the place of everything
// listed in it. Made by the thread that lists its parent; kept until the scan ends.
struct DirNode {
  DirNode(DirNode* parent_node, std::uint32_t position_in_parent, std::uint64_t node_depth,
          bool node_hidden, platform::NativeString node_name)
      : parent(parent_node),
        position(position_in_parent),
        depth(node_depth),
        hidden(node_hidden),
        name(std::move(node_name)) {}
  DirNode(const DirNode&) = delete;
  DirNode& operator=(const DirNode&) = delete;

  // Fixed when made.
  DirNode* const parent;         // none for the root
  const std::uint32_t position;  // in the parent's listing
  const std::uint64_t depth;
  const bool hidden;                  // a name from the root down to it begins with "."
  const platform::NativeString name;  // the root's: its whole path

  // Until it is listed: its path below the root as text ("" for the root), and whether
  // that spells the native path exactly. Its members build theirs on it.
  std::string rel_text;
  bool rel_exact = true;

  // Written by its lister before it counts as listed; read by the warning sequencer
  // after that, and by nobody else.
  std::vector<DirNode*> subdirs;           // to be listed, in listing order
  std::vector<PlacedWarning> warnings;     // in position order
  std::atomic<std::uint8_t> sequenced{0};  // see WarningSequencer

  // Work that needs the directory's handle: its own listing, its file batches and the
  // subdirectories not yet opened. A thread gives up its handles of directories that
  // need none first.
  std::atomic<std::uint32_t> needed{1};
  // Work not finished in its whole subtree, its own listing included.
  std::atomic<std::uint32_t> pending{1};
  // Recorded by its lister right after opening it, before any other thread can need it:
  // a handle opened again, on any thread, is accepted only for a directory of this
  // identity. None where it could not be read; then it is never opened again.
  std::optional<platform::FileIdentity> identity;

  // Set once, by the first thread that could not open it again: why. Its subdirectories
  // not yet listed stay unlisted, and the first of them to find out says so.
  std::mutex lost_mutex;
  std::optional<util::Error> lost;
  bool lost_reported = false;
};

// The native path of a node below the root, and its full path as walked, rebuilt from
// the names on the way to it.
platform::NativeString native_rel_of(const DirNode& node);
platform::NativeString path_of(const platform::NativeString& root, const DirNode& node);

}  // namespace quorvel::scan
