#include "scan/walk.hpp"

#include "util/utf8.hpp"

namespace quorvel::scan {

using platform::FileType;

const platform::Fd* Walker::Frame::handle() const {
  if (listing) return &listing->fd();
  if (fd.valid()) return &fd;
  return nullptr;
}

Walker::Walker(platform::NativeString root, std::uint64_t max_depth)
    : path_(std::move(root)), root_len_(path_.size()), max_depth_(max_depth) {
  rel_offset_ = (!path_.empty() && path_.back() == '/') ? root_len_ : root_len_ + 1;
}

void Walker::append_name(std::string_view name) {
  if (path_.empty() || path_.back() != '/') path_.push_back('/');
  path_.append(name);
}

void Walker::error_for_path(WalkItem& item, std::string_view path, const util::Error& error) {
  item = WalkItem{};
  item.is_error = true;
  item.error_text = "IO error for operation on " + util::lossy(path) + ": " + error.message();
}

bool Walker::next(WalkItem& item) {
  if (finished_) return false;
  if (!started_) return start(item);
  if (descend_next_) {
    descend_next_ = false;
    if (descend(item)) return true;
  }
  return climb(item);
}

bool Walker::start(WalkItem& item) {
  started_ = true;
  auto meta = platform::metadata(path_);
  if (!meta) {
    finished_ = true;
    error_for_path(item, path_, meta.error());
    return true;
  }
  item = WalkItem{};
  item.path = path_;
  item.rel_offset = path_.size();
  item.name = path_;
  item.type = meta->type;
  item.depth = 0;
  descend_next_ = meta->type == FileType::directory && max_depth_ > 0;
  descend_depth_ = 0;
  descend_hidden_ = false;
  if (!descend_next_) finished_ = true;
  return true;
}

void Walker::make_room_for_handle() {
  if (holders_ <= k_max_open_listings) return;
  for (Frame& frame : stack_) {
    if (frame.handle() == nullptr) continue;
    if (frame.listing) {
      // Keep what is left of this listing in memory, errors included, in listing order.
      platform::DirectoryListing::Member member;
      for (;;) {
        auto more = frame.listing->next(member);
        if (!more) {
          frame.pending.push_back(Pending{more.error().message(), FileType::unknown, true});
          break;
        }
        if (!*more) break;
        frame.pending.push_back(Pending{std::string(member.name), member.type, false});
      }
    }
    // Remember which directory this was, so that reopening it later can be checked.
    const platform::Fd* held = frame.listing ? &frame.listing->fd() : &frame.fd;
    if (auto meta = platform::metadata_of(*held)) {
      frame.device = meta->device;
      frame.inode = meta->inode;
    }
    frame.listing.reset();
    frame.fd.reset();
    --holders_;
    return;
  }
}

// Opens the directory just reported; true when that produced an error item.
bool Walker::descend(WalkItem& item) {
  const Frame* parent = stack_.empty() ? nullptr : &stack_.back();
  auto opened = parent == nullptr
                    ? platform::open_directory(path_)
                    : platform::open_directory_at(
                          *parent->handle(), path_.c_str() + (path_.size() - descend_name_len_));
  if (!opened) {
    error_for_path(item, path_, opened.error());
    if (stack_.empty()) finished_ = true;
    return true;
  }
  Frame frame;
  frame.path_len = path_.size();
  frame.depth = descend_depth_;
  frame.hidden = descend_hidden_;
  ++holders_;
  frame.listing.emplace(std::move(*opened));
  stack_.push_back(std::move(frame));
  make_room_for_handle();
  return false;
}

bool Walker::report_member(WalkItem& item, std::string_view name, FileType type) {
  Frame& frame = stack_.back();
  path_.resize(frame.path_len);
  append_name(name);
  const std::string_view leaf(path_.data() + path_.size() - name.size(), name.size());
  if (type == FileType::unknown) {
    auto meta =
        platform::metadata_at(*frame.handle(), path_.c_str() + (path_.size() - name.size()));
    if (!meta) {
      error_for_path(item, path_, meta.error());
      return true;
    }
    type = meta->type;
  }
  item = WalkItem{};
  item.path = path_;
  item.rel_offset = rel_offset_;
  item.name = leaf;
  item.dir = frame.handle();
  item.type = type;
  item.depth = frame.depth + 1;
  item.hidden = frame.hidden || name.front() == '.';
  if (type == FileType::directory && item.depth < max_depth_) {
    descend_next_ = true;
    descend_name_len_ = name.size();
    descend_depth_ = item.depth;
    descend_hidden_ = item.hidden;
  }
  return true;
}

bool Walker::climb(WalkItem& item) {
  while (!stack_.empty()) {
    Frame& frame = stack_.back();
    if (frame.listing) {
      platform::DirectoryListing::Member member;
      auto more = frame.listing->next(member);
      if (!more) {
        // A listing that failed part-way is not read further; its handle stays for
        // the climb back out.
        frame.fd = frame.listing->release_fd();
        frame.listing.reset();
        frame.pending.clear();
        frame.next_pending = 0;
        item = WalkItem{};
        item.is_error = true;
        item.error_text = more.error().message();
        return true;
      }
      if (*more) return report_member(item, member.name, member.type);
    } else if (frame.next_pending < frame.pending.size()) {
      Pending& next = frame.pending[frame.next_pending++];
      if (next.is_error) {
        item = WalkItem{};
        item.is_error = true;
        item.error_text = std::move(next.name);
        return true;
      }
      return report_member(item, next.name, next.type);
    }
    // This directory is done: make sure its parent has a handle again, then leave it.
    if (stack_.size() >= 2) {
      Frame& parent = stack_[stack_.size() - 2];
      if (parent.handle() == nullptr) {
        const platform::NativeString parent_path = path_.substr(0, parent.path_len);
        bool ok = false;
        util::Error failure("");
        if (const platform::Fd* here = frame.handle()) {
          auto up = platform::open_directory_at(*here, "..");
          if (up) {
            auto meta = platform::metadata_of(*up);
            if (meta && meta->device == parent.device && meta->inode == parent.inode) {
              parent.fd = std::move(*up);
              ok = true;
            }
          }
        }
        if (!ok) {
          auto direct = platform::open_directory(parent_path);
          if (direct) {
            auto meta = platform::metadata_of(*direct);
            if (meta && meta->device == parent.device && meta->inode == parent.inode) {
              parent.fd = std::move(*direct);
              ok = true;
            } else {
              failure = util::Error("directory changed during the walk");
            }
          } else {
            failure = direct.error();
          }
        }
        if (frame.handle() != nullptr) --holders_;
        stack_.pop_back();
        path_.resize(stack_.back().path_len);
        if (ok) {
          ++holders_;
        } else {
          // The rest of this directory cannot be reached safely: report it once, skip it.
          Frame& lost = stack_.back();
          lost.pending.clear();
          lost.next_pending = 0;
          error_for_path(item, parent_path, failure);
          return true;
        }
        continue;
      }
    }
    if (frame.handle() != nullptr) --holders_;
    stack_.pop_back();
    if (!stack_.empty()) path_.resize(stack_.back().path_len);
  }
  finished_ = true;
  return false;
}

}  // namespace quorvel::scan
