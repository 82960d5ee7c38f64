#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs.hpp"
#include "platform/handle.hpp"
#include "platform/listing.hpp"
#include "platform/native_string.hpp"
#include "scan/dir_handle.hpp"
#include "scan/walk_system.hpp"
#include "util/error.hpp"

namespace quorvel::scan {

// One member of a directory listing read whole, or the error that ended the listing.
struct ListedMember {
  platform::NativeString name;
  std::string error_text;  // set instead of `name` for an error
  platform::FileType type = platform::FileType::unknown;
  bool is_error = false;
  // The ticket of this subdirectory's own listing, when it is being read ahead.
  std::optional<std::size_t> prefetch;

  // Whether it is a directory, the only kind of member whose listing is read ahead.
  [[nodiscard]] bool is_directory() const {
    return !is_error && type == platform::FileType::directory;
  }
};

// Reads what is left of `listing` into `members`, in listing order; an error ends the
// listing as its last member, where the walk meets it as it would have met it reading.
void read_rest(platform::DirectoryListing& listing, std::vector<ListedMember>& members);

// Reads up to `most` more members of `listing` into `members`, as read_rest does: false
// once the listing is done (its end or its error read).
bool read_some(platform::DirectoryListing& listing, std::vector<ListedMember>& members,
               std::size_t most);

// A directory's place in the walk: the position of each directory on the way to it in
// its parent's listing. Compared as sequences, earlier places come first in the walk.
using WalkPlace = std::vector<std::uint32_t>;

// Opens and lists directories ahead of the walk, on threads of its own, so that the walk
// finds each listing read when it gets there. The walk asks for the subdirectories of the
// directory it enters; each listing read asks in turn for its own subdirectories while
// there is room, and the threads always list the directory that comes first in the walk,
// so the reading runs ahead of the walk in the order the walk will want the listings.
// The walk takes each result when it descends there and reports what it holds (an error
// included) where the one-thread walk would have, so nothing visible depends on when a
// listing was read.
//
// At most `max_out` listings are asked for and not yet taken; each holds its directory's
// handle, and one being read also holds its parent's. Asked first, the subdirectories of
// a long directory would hold every slot, while the walk, entering the first of them,
// needs the listings below it: so, when all are taken, a request the walk comes to sooner
// takes the place of the one it comes to last, which is then read by the walk itself, or
// asked for again when the walk is near.
class ListingPrefetcher {
 public:
  struct Listed {
    std::optional<util::Result<std::shared_ptr<const DirHandle>>> opened;  // set by take()
    std::vector<ListedMember> members;
  };

  // Directories at `max_depth` are never listed. `live` counts the handles opened. No
  // threads, when none can be started: take() then does the work itself.
  ListingPrefetcher(std::size_t threads, std::size_t max_out, std::uint64_t max_depth,
                    WalkSystem& system, std::shared_ptr<std::atomic<std::size_t>> live);
  ListingPrefetcher(const ListingPrefetcher&) = delete;
  ListingPrefetcher& operator=(const ListingPrefetcher&) = delete;
  ~ListingPrefetcher();

  // Asks, in listing order, for the subdirectories among members[from...] of `parent`, a
  // directory at `place` and `depth` whose listing places members[0] at `first`, to be
  // opened and listed, passing over those whose requests are still held, until one
  // finds no room even by giving up a request that comes later in the walk: returns
  // where that is, or members.size(). Each member asked for gets its ticket in
  // `prefetch`.
  std::size_t request_subdirectories(const std::shared_ptr<const DirHandle>& parent,
                                     std::vector<ListedMember>& members, std::size_t first,
                                     std::size_t from, std::uint64_t depth, const WalkPlace& place);
  // The result of a request, waiting for it if need be; one not yet started is done
  // here and now rather than waited for. Nothing is listed (no `opened`) for a request
  // given up: the walk then lists the directory itself.
  Listed take(std::size_t ticket);
  // Whether a request is still held: not taken, discarded or given up.
  bool holds(std::size_t ticket);
  // Lets go of a request whose result the walk will not take, and of those it made.
  void discard(std::size_t ticket);

 private:
  enum class State { idle, queued, running, done };
  struct Slot {
    State state = State::idle;
    bool failed = false;  // ran out of memory: to be listed again by take()
    bool taken = false;   // take() waits for it
    std::shared_ptr<const DirHandle> parent;
    platform::NativeString name;
    std::uint64_t depth = 0;
    WalkPlace place;
    Listed result;
  };

  // A listing given up for one the walk needs sooner, to be closed without the lock.
  struct Evicted {
    Listed listed;
    std::shared_ptr<const DirHandle> parent;
  };

  [[nodiscard]] std::size_t ticket_of(std::size_t slot) const;
  // The slot a ticket names, unless that request is gone (taken, discarded or given up).
  [[nodiscard]] std::optional<std::size_t> slot_of(std::size_t ticket) const;
  // Frees a slot; tickets naming it name nothing from now on.
  void release(std::size_t slot);
  // Makes room for a request at `place` by giving up the queued or listed request that
  // comes last in the walk, where that is after `place`; false where there is none.
  bool evict_for(const WalkPlace& place);
  void serve();
  // Takes a slot off the queue; the lock is held.
  void unqueue(std::vector<std::size_t>::iterator at);
  // Lists the slot's directory; `lock` is held on entry and on return, not while
  // listing.
  Listed list(std::size_t index, std::unique_lock<std::mutex>& lock);
  std::optional<std::size_t> request_locked(std::shared_ptr<const DirHandle> parent,
                                            platform::NativeStringView name, std::uint64_t depth,
                                            WalkPlace place);
  std::size_t request_subdirectories_locked(const std::shared_ptr<const DirHandle>& parent,
                                            std::vector<ListedMember>& members, std::size_t first,
                                            std::size_t from, std::uint64_t depth,
                                            const WalkPlace& place);

  WalkSystem& system_;
  std::uint64_t max_depth_;
  std::shared_ptr<std::atomic<std::size_t>> live_;
  std::mutex mutex_;
  std::vector<Slot> slots_;
  std::vector<std::size_t> generations_;  // of each slot, counted up when it is freed
  std::vector<Evicted> evicted_;
  std::vector<std::size_t> free_;
  std::vector<std::size_t> queue_;      // slots asked for and not yet started
  std::atomic<std::size_t> queued_{0};  // queue_'s size, for spinning threads
  std::condition_variable work_ready_;
  std::condition_variable done_;
  bool stopping_ = false;
  std::size_t sleeping_ = 0;  // threads asleep, waiting for work
  // Last, so that its threads are joined before anything they use is destroyed.
  std::vector<std::thread> threads_;
};

}  // namespace quorvel::scan
