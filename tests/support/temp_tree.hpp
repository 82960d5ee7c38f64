#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace quorvel::testing {

// A directory tree made at run time under the system's temporary directory and removed
// again, whatever modes the test left on it. Paths are relative to the root; parents of
// files and directories are created as needed. Names are bytes: invalid UTF-8, line
// feeds and backslashes are fine.
class TempTree {
 public:
  struct File {
    std::string path;
    std::string content;
  };

  // Where the tree is made: below the system's temporary directory, or in a memory file
  // system where there is one (quick to fill and to remove, even when very deep; and it
  // lists a directory in the reverse order of creation, where a disk's hashed directory
  // lists names alike however they were made).
  enum class Place { temporary, memory };

  TempTree() : TempTree(Place::temporary) {}
  explicit TempTree(Place place);
  TempTree(std::initializer_list<File> files);
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;
  ~TempTree();

  // The absolute root directory (its own mode is 0755, so another user can enter it).
  [[nodiscard]] const std::string& root() const { return root_; }
  [[nodiscard]] std::string path(std::string_view rel) const;

  const TempTree& file(std::string_view rel, std::string_view content) const;
  const TempTree& dir(std::string_view rel) const;
  const TempTree& symlink(std::string_view rel, std::string_view target) const;
  const TempTree& fifo(std::string_view rel) const;
  // A Unix socket file that nobody listens on.
  const TempTree& socket(std::string_view rel) const;
  const TempTree& chmod(std::string_view rel, unsigned mode) const;

 private:
  std::string root_;
};

// Removes a tree of any depth and any modes.
void remove_tree(const std::string& path);

}  // namespace quorvel::testing
