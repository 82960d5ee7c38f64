#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "scan/dir_node.hpp"

namespace quorvel::scan {

// Writes the walk's warnings in the order the walk on one thread would have met them,
// each as soon as every warning before it is known, however many threads list the
// directories and in whatever order they finish.
//
// A cursor goes through the directories in the walk's pre-order: the warnings of a
// directory and its subdirectories, interleaved by their positions in its listing. It
// stops at the first directory not yet listed and goes on when that one is: the thread
// that lists it takes the cursor over and carries it as far as it goes. Only one thread
// holds the cursor at a time, so warnings go out one by one; who holds it passes through
// a directory's `sequenced` state alone, without a lock.
class WarningSequencer {
 public:
  // `write` takes one warning text at a time, on whichever thread holds the cursor.
  explicit WarningSequencer(std::function<void(std::string_view)> write)
      : write_(std::move(write)) {}
  WarningSequencer(const WarningSequencer&) = delete;
  WarningSequencer& operator=(const WarningSequencer&) = delete;

  // The cursor starts at the root, before anything is listed.
  void start(DirNode& root);
  // `node`'s subdirectories and warnings are final: they are read from here on.
  void listed(DirNode& node);
  // Whether the cursor has been through every directory.
  [[nodiscard]] bool done() const { return stack_.empty(); }

 private:
  struct Frame {
    DirNode* node;
    std::size_t next_subdir = 0;
    std::size_t next_warning = 0;
    bool entered = false;
  };
  void advance();

  std::function<void(std::string_view)> write_;
  std::vector<Frame> stack_;  // the cursor's way down, touched only by its holder
};

}  // namespace quorvel::scan
