#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "platform/handle.hpp"
#include "platform/listing.hpp"
#include "platform/native_string.hpp"
#include "scan/dir_handle.hpp"
#include "scan/prefetch.hpp"
#include "scan/walk_system.hpp"

namespace quorvel::scan {

// One step of the walk: an object, or an error met while walking.
struct WalkItem {
  bool is_error = false;
  std::string error_text;           // the warning text, for an error
  platform::NativeStringView path;  // the full walked path; valid until the next step
  std::size_t rel_offset = 0;       // where the part below the root begins in `path`
  platform::NativeStringView name;  // last component (the whole path for the root); it
                                    // ends `path`
  // The containing directory's handle (none for the root), shared: a consumer may keep
  // it after the walk has moved on, on any thread, to open `name` relative to it. The
  // handle stays open as long as anyone holds it and counts among the walk's live handles.
  std::shared_ptr<const DirHandle> dir;
  platform::FileType type = platform::FileType::unknown;
  std::uint64_t depth = 0;
  bool hidden = false;  // a name below the root begins with "."
};

// Depth-first, pre-order walk of one canonical root that never follows links. Every
// object is reached through a handle of its own directory, so paths longer than the
// system allows and directories renamed above the walk are no obstacle.
//
// Handles: the walk itself holds at most k_max_open_listings directory handles. Before it
// opens one more, it reads the rest of the oldest listing it holds into memory, records
// that directory's identity and lets go of it; climbing back, it reopens the directory
// (through the child's "..", or its path) and goes on only if the identity matches. A
// handle that a WalkItem's consumer still holds stays open beyond that, and counts in
// open_handles() until it is released.
class Walker {
 public:
  static constexpr std::size_t k_max_open_listings = 10;
  // Where listings are read ahead, a directory the walk lists itself is read this many
  // members at a time.
  static constexpr std::size_t k_listing_step = 512;

  // Objects down to `max_depth` are reported; directories at that depth are not listed.
  // `system` must outlive the walker.
  Walker(platform::NativeString root, std::uint64_t max_depth,
         WalkSystem& system = WalkSystem::real());
  // From here on, up to `max_out` directories are opened and listed ahead on `threads`
  // threads of their own (see ListingPrefetcher), and one the walk lists itself is read
  // k_listing_step members at a time. Their handles count among open_handles().
  void read_ahead(std::size_t threads, std::size_t max_out);
  Walker(const Walker&) = delete;
  Walker& operator=(const Walker&) = delete;

  // The next item, or false when the walk is exhausted.
  bool next(WalkItem& item);

  // How many directory handles made by this walk are open right now, in the walker or
  // in the items' consumers.
  [[nodiscard]] std::size_t open_handles() const { return live_->load(std::memory_order_relaxed); }
  // How many members of the directory being walked are read and still to come (0 where
  // its listing is read member by member as the walk goes): a hint for whoever collects
  // what the walk reports.
  [[nodiscard]] std::size_t members_ahead() const {
    return stack_.empty() ? 0 : stack_.back().pending.size() - stack_.back().next_pending;
  }
  // How many of them the walker itself holds; never more than k_max_open_listings.
  [[nodiscard]] std::size_t held_handles() const { return held_; }

 private:
  // The walker's own reference to a directory's handle; the walker's count of the
  // handles it holds is kept by these references themselves.
  class HeldDir {
   public:
    HeldDir() = default;
    HeldDir(std::shared_ptr<const DirHandle> dir, std::size_t& count);
    HeldDir(HeldDir&& other) noexcept;
    HeldDir& operator=(HeldDir&& other) noexcept;
    HeldDir(const HeldDir&) = delete;
    HeldDir& operator=(const HeldDir&) = delete;
    ~HeldDir() { reset(); }

    void reset() noexcept;
    explicit operator bool() const { return dir_ != nullptr; }
    [[nodiscard]] const std::shared_ptr<const DirHandle>& shared() const { return dir_; }
    [[nodiscard]] const platform::Handle& handle() const { return dir_->handle(); }

   private:
    std::shared_ptr<const DirHandle> dir_;
    std::size_t* count_ = nullptr;
  };

  using Pending = ListedMember;
  struct Frame {
    HeldDir dir;  // empty once given up, until the walk climbs back here
    // The listing while more of it is to come; it borrows dir's handle. Read member by
    // member, or, where listings are read ahead, into `pending` a step at a time.
    std::optional<platform::DirectoryListing> listing;
    std::vector<Pending> pending;  // what is read of the listing and not yet walked
    std::size_t pending_base = 0;  // the place in the listing of pending[0]
    std::size_t next_pending = 0;
    std::size_t next_prefetch = 0;  // the first member not yet considered for reading ahead
    // Recorded when the handle was given up; every frame without a handle has one.
    std::optional<platform::FileIdentity> identity;
    std::size_t path_len = 0;
    std::uint64_t depth = 0;
    bool hidden = false;
    WalkPlace place;  // kept only where listings are read ahead
  };
  // A directory just reported that is to be listed next.
  struct Descent {
    std::size_t name_len = 0;
    std::uint64_t depth = 0;
    bool hidden = false;
    std::optional<std::size_t> prefetch;  // its listing's ticket, when read ahead
    std::uint32_t member = 0;             // its place in its directory's listing
  };

  bool start(WalkItem& item);
  bool descend(WalkItem& item, const Descent& descent);
  bool next_member(WalkItem& item);
  bool leave_directory(WalkItem& item);
  void make_room_for_listing();
  bool give_up(Frame& frame);
  bool report_member(WalkItem& item, platform::NativeStringView name, platform::FileType type,
                     std::optional<std::size_t> prefetch = std::nullopt, std::uint32_t member = 0);
  void request_prefetches();
  void error_item(WalkItem& item, std::string text);
  void error_for_path(WalkItem& item, const util::Error& error);
  HeldDir hold(platform::Handle handle);

  WalkSystem& system_;
  platform::NativeString path_;
  std::size_t rel_offset_;
  std::uint64_t max_depth_;
  std::vector<Frame> stack_;
  std::shared_ptr<std::atomic<std::size_t>> live_;
  std::size_t held_ = 0;
  // Frames below this index hold no handle that can be given up.
  std::size_t oldest_candidate_ = 0;
  std::optional<Descent> descent_;
  bool started_ = false;
  bool finished_ = false;
  // Last: destroyed first, its threads joined while everything they use is still there.
  std::unique_ptr<ListingPrefetcher> prefetcher_;
};

}  // namespace quorvel::scan
