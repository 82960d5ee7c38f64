#include "util/out_of_memory.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace quorvel::util {
namespace {

// Enough for the exception, the unwinding and the error report with room to spare.
constexpr std::size_t k_reserve_bytes = 64 * 1024;

std::atomic<void*> g_reserve{nullptr};
std::atomic<bool> g_ever_reserved{false};
LastResort g_last_resort = nullptr;

void give_back_and_throw() {
  // Any thread may fail; the reserve is given back once.
  void* reserve = g_reserve.exchange(nullptr);
  if (reserve == nullptr && !g_ever_reserved.load() && g_last_resort != nullptr) g_last_resort();
  std::free(reserve);
  throw std::bad_alloc();
}

}  // namespace

void install_out_of_memory_reserve(LastResort last_resort) noexcept {
  g_last_resort = last_resort;
  restore_out_of_memory_reserve();
  std::set_new_handler(give_back_and_throw);
}

void restore_out_of_memory_reserve() noexcept {
  if (g_reserve.load(std::memory_order_relaxed) != nullptr) return;
  void* reserve = std::malloc(k_reserve_bytes);
  if (reserve == nullptr) return;
  // Touched, so that the pages are really there when they are given back.
  static_cast<volatile char*>(reserve)[0] = 0;
  void* expected = nullptr;
  if (!g_reserve.compare_exchange_strong(expected, reserve)) std::free(reserve);
  g_ever_reserved.store(true);
}

}  // namespace quorvel::util
