#include "scan/walk.hpp"

#include <algorithm>
#include <utility>

#include "platform/path.hpp"
#include "scan/prefetch.hpp"

namespace quorvel::scan {

using platform::FileType;
using platform::NativeStringView;

Walker::HeldDir::HeldDir(std::shared_ptr<const DirHandle> dir, std::size_t& count)
    : dir_(std::move(dir)), count_(&count) {
  ++*count_;
}

Walker::HeldDir::HeldDir(HeldDir&& other) noexcept
    : dir_(std::move(other.dir_)), count_(std::exchange(other.count_, nullptr)) {}

Walker::HeldDir& Walker::HeldDir::operator=(HeldDir&& other) noexcept {
  if (this != &other) {
    reset();
    dir_ = std::move(other.dir_);
    count_ = std::exchange(other.count_, nullptr);
  }
  return *this;
}

void Walker::HeldDir::reset() noexcept {
  if (count_ != nullptr) --*count_;
  count_ = nullptr;
  dir_.reset();
}

Walker::Walker(platform::NativeString root, std::uint64_t max_depth, WalkSystem& system)
    : system_(system),
      path_(std::move(root)),
      max_depth_(max_depth),
      live_(std::make_shared<std::atomic<std::size_t>>(0)) {
  // A root that ends in a separator ("/") is followed directly by the first name.
  rel_offset_ =
      (!path_.empty() && platform::is_separator(path_.back())) ? path_.size() : path_.size() + 1;
}

Walker::HeldDir Walker::hold(platform::Handle handle) {
  return HeldDir(std::make_shared<const DirHandle>(std::move(handle), live_), held_);
}

void Walker::error_item(WalkItem& item, std::string text) {
  item = WalkItem{};
  item.is_error = true;
  item.error_text = std::move(text);
}

void Walker::error_for_path(WalkItem& item, const util::Error& error) {
  error_item(item,
             "IO error for operation on " + platform::to_text(path_) + ": " + error.message());
}

bool Walker::next(WalkItem& item) {
  // The previous item's share of a directory handle goes now; a consumer that wants the
  // handle longer has copied it.
  item = WalkItem{};
  if (finished_) return false;
  if (!started_) return start(item);
  if (descent_) {
    const Descent descent = *descent_;
    descent_.reset();
    if (descend(item, descent)) return true;
  }
  while (!stack_.empty()) {
    if (next_member(item)) return true;
    if (leave_directory(item)) return true;
  }
  finished_ = true;
  return false;
}

bool Walker::start(WalkItem& item) {
  started_ = true;
  auto meta = system_.metadata(path_);
  if (!meta) {
    finished_ = true;
    error_for_path(item, meta.error());
    return true;
  }
  item.path = path_;
  item.rel_offset = path_.size();
  item.name = path_;
  item.type = meta->type;
  item.depth = 0;
  if (meta->type == FileType::directory && max_depth_ > 0) {
    descent_ =
        Descent{.name_len = path_.size(), .depth = 0, .hidden = false, .prefetch = {}, .member = 0};
  } else {
    finished_ = true;
  }
  return true;
}

// Opens the directory just reported; true when that produced an error item.
bool Walker::descend(WalkItem& item, const Descent& descent) {
  make_room_for_listing();
  Frame frame;
  // Nothing is listed where the request was given up for one the walk needed sooner.
  ListingPrefetcher::Listed listed;
  if (descent.prefetch) {
    listed = prefetcher_->take(*descent.prefetch);
    // Those after it may have been given up too: they are asked for again.
    if (!listed.opened)
      stack_.back().next_prefetch = std::min<std::size_t>(
          stack_.back().next_prefetch, descent.member + 1 - stack_.back().pending_base);
  }
  if (listed.opened) {
    if (!*listed.opened) {
      error_for_path(item, listed.opened->error());
      return true;
    }
    frame.dir = HeldDir(std::move(**listed.opened), held_);
    frame.pending = std::move(listed.members);
  } else {
    auto opened = stack_.empty()
                      ? system_.open_directory(path_)
                      : system_.open_directory_at(
                            stack_.back().dir.handle(),
                            NativeStringView(path_).substr(path_.size() - descent.name_len));
    if (!opened) {
      error_for_path(item, opened.error());
      if (stack_.empty()) finished_ = true;
      return true;
    }
    frame.dir = hold(std::move(*opened));
    frame.listing.emplace(frame.dir.handle());
    // Where listings are read ahead, one read here goes into `pending` a step at a time,
    // so that the members of a long directory go out to be examined while the rest of
    // it is still being read.
    if (prefetcher_ != nullptr && !read_some(*frame.listing, frame.pending, k_listing_step))
      frame.listing.reset();
  }
  frame.path_len = path_.size();
  frame.depth = descent.depth;
  frame.hidden = descent.hidden;
  if (prefetcher_ != nullptr && !stack_.empty()) {
    frame.place = stack_.back().place;
    frame.place.push_back(descent.member);
  }
  stack_.push_back(std::move(frame));
  request_prefetches();
  return false;
}

void Walker::request_prefetches() {
  if (prefetcher_ == nullptr || stack_.empty()) return;
  Frame& frame = stack_.back();
  if (!frame.dir || frame.depth + 1 >= max_depth_) return;
  // As many as there is room for, from the next one on. Only directories are asked for,
  // so what is left of a listing after its last one is passed over without the lock.
  std::size_t from = std::max(frame.next_prefetch, frame.next_pending);
  while (from < frame.pending.size() && !frame.pending[from].is_directory()) ++from;
  frame.next_prefetch =
      from == frame.pending.size()
          ? from
          : prefetcher_->request_subdirectories(frame.dir.shared(), frame.pending,
                                                frame.pending_base, from, frame.depth, frame.place);
}

void Walker::read_ahead(std::size_t threads, std::size_t max_out) {
  prefetcher_ = std::make_unique<ListingPrefetcher>(threads, max_out, max_depth_, system_, live_);
}

void Walker::make_room_for_listing() {
  // The innermost directory is never given up: the new one is opened through it.
  while (held_ >= k_max_open_listings && oldest_candidate_ + 1 < stack_.size()) {
    Frame& frame = stack_[oldest_candidate_++];
    if (frame.dir && give_up(frame)) return;
  }
}

bool Walker::give_up(Frame& frame) {
  // The identity is what makes reopening safe. A directory whose identity cannot be read
  // keeps its handle instead: reopened unchecked, it might be another directory put in
  // its place. The next-oldest one is given up in its stead, so only a run of such
  // failures can take the walk past its bound.
  auto identity = system_.identity_of(frame.dir.handle());
  if (!identity) return false;
  if (frame.listing) {
    // Keep what is left of this listing in memory, errors included, in listing order.
    read_rest(*frame.listing, frame.pending);
    frame.listing.reset();
  }
  frame.identity = *identity;
  frame.dir.reset();
  return true;
}

// The next member of the innermost directory as an item; false once it has none left.
bool Walker::next_member(WalkItem& item) {
  Frame& frame = stack_.back();
  if (frame.listing && prefetcher_ == nullptr) {
    platform::DirectoryListing::Member member;
    auto more = frame.listing->next(member);
    if (more && *more) return report_member(item, member.name, member.type);
    frame.listing.reset();
    if (!more) {
      // A listing that failed part-way is not read further; its handle stays for the
      // climb back out.
      error_item(item, more.error().message());
      return true;
    }
    return false;
  }
  if (frame.next_pending == frame.pending.size() && frame.listing) {
    // Every member read so far is walked: the next step takes their place, so that a
    // long listing is held a step at a time, not whole.
    frame.pending_base += frame.pending.size();
    frame.pending.clear();
    frame.next_pending = 0;
    frame.next_prefetch = 0;
    if (!read_some(*frame.listing, frame.pending, k_listing_step)) frame.listing.reset();
    request_prefetches();
  }
  if (frame.next_pending < frame.pending.size()) {
    Pending& next = frame.pending[frame.next_pending++];
    if (next.is_error) {
      error_item(item, std::move(next.error_text));
      return true;
    }
    return report_member(item, next.name, next.type, next.prefetch,
                         static_cast<std::uint32_t>(frame.pending_base + frame.next_pending - 1));
  }
  return false;
}

bool Walker::report_member(WalkItem& item, NativeStringView name, FileType type,
                           std::optional<std::size_t> prefetch, std::uint32_t member) {
  const Frame& frame = stack_.back();
  path_.resize(frame.path_len);
  platform::append_name(path_, name);
  const NativeStringView leaf = NativeStringView(path_).substr(path_.size() - name.size());
  if (type == FileType::unknown) {
    auto meta = system_.metadata_at(frame.dir.handle(), leaf);
    if (!meta) {
      error_for_path(item, meta.error());
      return true;
    }
    type = meta->type;
  }
  item.path = path_;
  item.rel_offset = rel_offset_;
  item.name = leaf;
  item.dir = frame.dir.shared();
  item.type = type;
  item.depth = frame.depth + 1;
  item.hidden = frame.hidden || name.front() == '.';
  if (type == FileType::directory && item.depth < max_depth_)
    descent_ = Descent{.name_len = name.size(),
                       .depth = item.depth,
                       .hidden = item.hidden,
                       .prefetch = prefetch,
                       .member = member};
  return true;
}

// Leaves the innermost directory, which is done; true when that produced an error item.
bool Walker::leave_directory(WalkItem& item) {
  // The child is closed only on return, after its ".." has served to reopen the parent.
  const Frame done = std::move(stack_.back());
  stack_.pop_back();
  oldest_candidate_ = std::min(oldest_candidate_, stack_.size());
  if (stack_.empty()) return false;
  Frame& parent = stack_.back();
  path_.resize(parent.path_len);
  if (parent.dir) {
    request_prefetches();
    return false;
  }
  // A frame without a handle was given up, which recorded its identity.
  auto reopened =
      system_.reopen_parent(done.dir ? &done.dir.handle() : nullptr, path_, *parent.identity);
  if (!reopened) {
    // The rest of this directory cannot be reached safely: report it once, skip it.
    for (std::size_t i = parent.next_pending; i < parent.pending.size(); ++i)
      if (parent.pending[i].prefetch) prefetcher_->discard(*parent.pending[i].prefetch);
    parent.pending.clear();
    parent.next_pending = 0;
    error_for_path(item, reopened.error());
    return true;
  }
  parent.dir = hold(std::move(*reopened));
  oldest_candidate_ = std::min(oldest_candidate_, stack_.size() - 1);
  request_prefetches();
  return false;
}

}  // namespace quorvel::scan
