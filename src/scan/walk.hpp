#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.hpp"

namespace quorvel::scan {

// One step of the walk: an object, or an error met while walking.
struct WalkItem {
  bool is_error = false;
  std::string error_text;             // the warning text, for an error
  std::string_view path;              // the full walked path; valid until the next step
  std::size_t rel_offset = 0;         // where the part below the root begins in `path`
  std::string_view name;              // last component (the whole path for the root); it
                                      // ends `path`, so name.data() is NUL-terminated
  const platform::Fd* dir = nullptr;  // handle of the containing directory; none for the root
  platform::FileType type = platform::FileType::unknown;
  std::uint64_t depth = 0;
  bool hidden = false;  // a name below the root begins with "."
};

// Depth-first, pre-order walk of one canonical root that never follows links. Every
// object is reached through a handle of its own directory, so paths longer than the
// system allows and directories renamed above the walk are no obstacle. At most
// k_max_open_listings directories are held open; a deeper one first reads the rest of
// the oldest listing into memory and closes it, and that directory is opened again
// (through "..", checked to be the same directory) when the walk climbs back to it.
class Walker {
 public:
  static constexpr std::size_t k_max_open_listings = 10;

  // Objects down to `max_depth` are reported; directories at that depth are not listed.
  Walker(platform::NativeString root, std::uint64_t max_depth);
  Walker(const Walker&) = delete;
  Walker& operator=(const Walker&) = delete;

  // The next item, or false when the walk is exhausted.
  bool next(WalkItem& item);

  // How many directory handles are open right now.
  [[nodiscard]] std::size_t open_handles() const { return holders_; }

 private:
  struct Pending {
    std::string name;  // or the error text
    platform::FileType type = platform::FileType::unknown;
    bool is_error = false;
  };
  struct Frame {
    std::optional<platform::DirectoryListing> listing;
    platform::Fd fd;  // used once the listing has been read into `pending` and closed
    std::vector<Pending> pending;
    std::size_t next_pending = 0;
    std::size_t path_len = 0;
    std::uint64_t depth = 0;
    bool hidden = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    [[nodiscard]] const platform::Fd* handle() const;
  };

  bool start(WalkItem& item);
  bool descend(WalkItem& item);
  bool climb(WalkItem& item);
  void make_room_for_handle();
  bool report_member(WalkItem& item, std::string_view name, platform::FileType type);
  void error_for_path(WalkItem& item, std::string_view path, const util::Error& error);
  void append_name(std::string_view name);

  platform::NativeString path_;
  std::size_t root_len_;
  std::size_t rel_offset_;
  std::uint64_t max_depth_;
  std::vector<Frame> stack_;
  std::size_t holders_ = 0;
  bool started_ = false;
  bool finished_ = false;
  bool descend_next_ = false;
  bool descend_hidden_ = false;
  std::uint64_t descend_depth_ = 0;
  std::size_t descend_name_len_ = 0;
};

}  // namespace quorvel::scan
