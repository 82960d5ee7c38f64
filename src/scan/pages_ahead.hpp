#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace quorvel::scan {

// Makes the pages of an array that one thread fills from its start present on a thread
// of its own, a stretch ahead of where it is being written. A page's first write costs a
// fault and the zeroing of the page, on the thread that writes it; for the entry list,
// written by the walk that every other thread waits on, that was a tenth of the walk's
// time on a tree of a few hundred thousand objects. Only a stretch ahead is made present,
// as long as what is written and at most k_ahead, so memory still grows with what is
// written. The calls are a step long at the least: each one costs the other CPUs a flush
// of their address translations. Without a thread of its own it does nothing.
class PagesAhead {
 public:
  static constexpr std::size_t k_step = std::size_t{1} << 20;
  static constexpr std::size_t k_ahead = 2 * k_step;

  PagesAhead();
  PagesAhead(const PagesAhead&) = delete;
  PagesAhead& operator=(const PagesAhead&) = delete;
  ~PagesAhead();

  // `written` bytes of the `size` bytes at `base` are written. Cheap unless a step more
  // is due, or the array has moved.
  void wrote(void* base, std::size_t size, std::size_t written) {
    if (base == base_ && written < next_ask_) return;
    ask(static_cast<char*>(base), size, written);
  }

 private:
  void ask(char* base, std::size_t size, std::size_t written);
  void serve();

  // The walk's side: the array last seen and how far into it pages are asked for.
  void* base_ = nullptr;
  std::size_t asked_ = 0;
  std::size_t next_ask_ = 0;  // how much is written when a step more is due

  std::mutex mutex_;
  std::condition_variable wanted_;
  // What is asked for and not yet done (empty when begin_ == end_).
  char* begin_ = nullptr;
  char* end_ = nullptr;
  bool stopping_ = false;
  // Last, so that it is started once everything it uses is there.
  std::thread thread_;
};

}  // namespace quorvel::scan
