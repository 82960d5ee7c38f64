#include "scan/prefetch.hpp"

#include <algorithm>
#include <limits>
#include <system_error>
#include <utility>

#include "scan/spin_wait.hpp"

namespace quorvel::scan {

bool read_some(platform::DirectoryListing& listing, std::vector<ListedMember>& members,
               std::size_t most) {
  platform::DirectoryListing::Member member;
  for (std::size_t read = 0; read < most; ++read) {
    auto more = listing.next(member);
    if (!more) {
      members.push_back(ListedMember{
          {}, more.error().message(), platform::FileType::unknown, true, std::nullopt});
      return false;
    }
    if (!*more) return false;
    members.push_back(
        ListedMember{platform::NativeString(member.name), {}, member.type, false, std::nullopt});
  }
  return true;
}

void read_rest(platform::DirectoryListing& listing, std::vector<ListedMember>& members) {
  (void)read_some(listing, members, std::numeric_limits<std::size_t>::max());
}

ListingPrefetcher::ListingPrefetcher(std::size_t threads, std::size_t max_out,
                                     std::uint64_t max_depth, WalkSystem& system,
                                     std::shared_ptr<std::atomic<std::size_t>> live)
    : system_(system),
      max_depth_(max_depth),
      live_(std::move(live)),
      slots_(max_out),
      generations_(max_out, 0) {
  free_.reserve(max_out);
  for (std::size_t t = max_out; t-- > 0;) free_.push_back(t);
  queue_.reserve(max_out);
  try {
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { serve(); });
  } catch (const std::system_error&) {
    // Fewer threads, or none: take() lists whatever no thread has started.
  } catch (const std::bad_alloc&) {
  }
}

ListingPrefetcher::~ListingPrefetcher() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

std::size_t ListingPrefetcher::request_subdirectories(
    const std::shared_ptr<const DirHandle>& parent, std::vector<ListedMember>& members,
    std::size_t first, std::size_t from, std::uint64_t depth, const WalkPlace& place) {
  std::vector<Evicted> dropped;  // closed once the lock is let go
  std::unique_lock lock(mutex_, std::defer_lock);
  lock_soon(lock);
  const std::size_t end = request_subdirectories_locked(parent, members, first, from, depth, place);
  dropped.swap(evicted_);
  return end;
}

std::size_t ListingPrefetcher::request_subdirectories_locked(
    const std::shared_ptr<const DirHandle>& parent, std::vector<ListedMember>& members,
    std::size_t first, std::size_t from, std::uint64_t depth, const WalkPlace& place) {
  WalkPlace at = place;
  at.push_back(0);
  for (; from < members.size(); ++from) {
    ListedMember& member = members[from];
    if (!member.is_directory()) continue;
    if (member.prefetch && slot_of(*member.prefetch)) continue;
    at.back() = static_cast<std::uint32_t>(first + from);
    member.prefetch = request_locked(parent, member.name, depth + 1, at);
    if (!member.prefetch) break;
  }
  return from;
}

std::size_t ListingPrefetcher::ticket_of(std::size_t slot) const {
  return slot + slots_.size() * generations_[slot];
}

std::optional<std::size_t> ListingPrefetcher::slot_of(std::size_t ticket) const {
  const std::size_t slot = ticket % slots_.size();
  if (generations_[slot] != ticket / slots_.size() || slots_[slot].state == State::idle)
    return std::nullopt;
  return slot;
}

bool ListingPrefetcher::holds(std::size_t ticket) {
  std::unique_lock lock(mutex_, std::defer_lock);
  lock_soon(lock);
  return slot_of(ticket).has_value();
}

void ListingPrefetcher::release(std::size_t slot) {
  slots_[slot] = Slot{};
  ++generations_[slot];
  free_.push_back(slot);
}

bool ListingPrefetcher::evict_for(const WalkPlace& place) {
  std::optional<std::size_t> victim;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    const Slot& slot = slots_[i];
    const bool listed = slot.state == State::done && !slot.failed && !slot.taken;
    if ((slot.state == State::queued || listed) && (!victim || slots_[*victim].place < slot.place))
      victim = i;
  }
  if (!victim || !(place < slots_[*victim].place)) return false;
  Slot& slot = slots_[*victim];
  // Its own requests come later in the walk still, so none is queued or done; one still
  // being read keeps it.
  for (const ListedMember& member : slot.result.members)
    if (member.prefetch && slot_of(*member.prefetch)) return false;
  if (slot.state == State::queued) unqueue(std::find(queue_.begin(), queue_.end(), *victim));
  evicted_.push_back(Evicted{std::move(slot.result), std::move(slot.parent)});
  release(*victim);
  return true;
}

std::optional<std::size_t> ListingPrefetcher::request_locked(
    std::shared_ptr<const DirHandle> parent, platform::NativeStringView name, std::uint64_t depth,
    WalkPlace place) {
  if (stopping_ || (free_.empty() && !evict_for(place))) return std::nullopt;
  const std::size_t index = free_.back();
  Slot& slot = slots_[index];
  slot.name = platform::NativeString(name);
  free_.pop_back();
  slot.state = State::queued;
  slot.parent = std::move(parent);
  slot.depth = depth;
  slot.place = std::move(place);
  queue_.push_back(index);
  queued_.store(queue_.size(), std::memory_order_relaxed);
  if (needs_wake_up(queue_.size(), threads_.size(), sleeping_)) work_ready_.notify_one();
  return ticket_of(index);
}

void ListingPrefetcher::unqueue(std::vector<std::size_t>::iterator at) {
  queue_.erase(at);
  queued_.store(queue_.size(), std::memory_order_relaxed);
}

ListingPrefetcher::Listed ListingPrefetcher::take(std::size_t ticket) {
  std::vector<Evicted> dropped;  // closed once the lock is let go
  std::unique_lock lock(mutex_, std::defer_lock);
  lock_soon(lock);
  const std::optional<std::size_t> index = slot_of(ticket);
  if (!index) return {};
  Slot& slot = slots_[*index];
  if (slot.state == State::queued) {
    unqueue(std::find(queue_.begin(), queue_.end(), *index));
    slot.state = State::running;
    slot.failed = true;  // listed right here instead
  } else if (slot.state == State::running) {
    slot.taken = true;  // not to be given up while this waits for it
    // A listing takes some tens of microseconds: looking again a few times costs less
    // than going to sleep and being woken.
    for (int spin = 0; spin < 256 && slot.state != State::done; ++spin) {
      lock.unlock();
      std::this_thread::yield();
      lock.lock();
    }
    done_.wait(lock, [&slot] { return slot.state == State::done; });
  }
  Listed result = slot.failed ? list(*index, lock) : std::move(slot.result);
  release(*index);
  dropped.swap(evicted_);
  return result;
}

void ListingPrefetcher::discard(std::size_t ticket) {
  std::vector<std::size_t> tickets{ticket};
  std::vector<Listed> dropped;  // closed once the lock is let go
  std::unique_lock lock(mutex_);
  while (!tickets.empty()) {
    const std::optional<std::size_t> next = slot_of(tickets.back());
    tickets.pop_back();
    if (!next) continue;  // given up already
    Slot& slot = slots_[*next];
    if (slot.state == State::queued) {
      unqueue(std::find(queue_.begin(), queue_.end(), *next));
    } else {
      done_.wait(lock, [&slot] { return slot.state == State::done; });
    }
    for (const ListedMember& member : slot.result.members)
      if (member.prefetch) tickets.push_back(*member.prefetch);
    dropped.push_back(std::move(slot.result));
    release(*next);
  }
}

ListingPrefetcher::Listed ListingPrefetcher::list(std::size_t index,
                                                  std::unique_lock<std::mutex>& lock) {
  // Only the thread that set the slot running reads or changes it until it is done.
  const Slot& slot = slots_[index];
  lock.unlock();
  Listed listed;
  std::shared_ptr<const DirHandle> dir;
  auto opened = system_.open_directory_at(slot.parent->handle(), slot.name);
  if (opened) {
    dir = std::make_shared<const DirHandle>(std::move(*opened), live_);
    platform::DirectoryListing listing(dir->handle());
    read_rest(listing, listed.members);
    listed.opened.emplace(dir);
  } else {
    listed.opened.emplace(std::move(opened).error());
  }
  lock_soon(lock);
  // As many as there is room for, from the first.
  if (dir && slot.depth + 1 < max_depth_)
    (void)request_subdirectories_locked(dir, listed.members, 0, 0, slot.depth, slot.place);
  return listed;
}

void ListingPrefetcher::serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    spin_then_wait(lock, work_ready_, queued_, sleeping_,
                   [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    // The one the walk will come to first.
    const auto first = std::min_element(
        queue_.begin(), queue_.end(),
        [this](std::size_t a, std::size_t b) { return slots_[a].place < slots_[b].place; });
    const std::size_t index = *first;
    unqueue(first);
    Slot& slot = slots_[index];
    slot.state = State::running;
    // An exception cannot cross threads: a listing that ran out of memory here is left
    // for the walking thread to read again, where running out ends the run as it would
    // have on one thread.
    Listed listed;
    bool failed = false;
    try {
      listed = list(index, lock);
    } catch (const std::bad_alloc&) {
      failed = true;
      if (!lock.owns_lock()) lock.lock();
    }
    // The parent's handle may be the last one: closed without the lock, and before the
    // result is published, so that a walk that has taken every result holds no handle.
    // So are the listings given up to make room for this one's subdirectories.
    std::vector<Evicted> dropped;
    dropped.swap(evicted_);
    if (!failed && (slot.parent || !dropped.empty())) {
      std::shared_ptr<const DirHandle> parent = std::move(slot.parent);
      lock.unlock();
      parent.reset();
      dropped.clear();
      lock_soon(lock);
    }
    if (!failed) slot.result = std::move(listed);
    slot.failed = failed;
    slot.state = State::done;
    done_.notify_all();
  }
}

}  // namespace quorvel::scan
