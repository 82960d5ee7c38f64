/*
 * Wraps a `std::unique_ptr` so that a null pointer means empty and copying duplicates the value
 * instead of sharing it. Setting a value allocates, and every accessor and comparison goes by
 * whether the pointer is null.
 */
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <type_traits>
#include <utility>

namespace quorvel::util {

// An optional value kept on the heap: one pointer where it is empty, for fields that are
// rarely set on objects there are millions of. It reads like std::optional.
template <class T>
class HeapOptional {
 public:
  HeapOptional() = default;
  HeapOptional(std::nullopt_t) {}  // NOLINT: converts as std::optional does
  HeapOptional(T value) : value_(std::make_unique<T>(std::move(value))) {}  // NOLINT
  HeapOptional(std::optional<T> value) {                                    // NOLINT
    if (value) value_ = std::make_unique<T>(std::move(*value));
  }
  // `std::unique_ptr` cannot be copied, so a full source gets a fresh allocation and an empty one
  // costs none.
  HeapOptional(const HeapOptional& other)
      : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
  // Moving takes the pointer and leaves the source empty, whereas a moved-from `std::optional`
  // still has a value.
  HeapOptional(HeapOptional&&) noexcept = default;
  HeapOptional& operator=(const HeapOptional& other) {
    // The new copy is made before the old value is released, so a throw leaves this object
    // unchanged.
    if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
    return *this;
  }
  HeapOptional& operator=(HeapOptional&&) noexcept = default;
  HeapOptional& operator=(std::nullopt_t) {
    value_.reset();
    return *this;
  }
  // Allocates a new T rather than assigning into the old one, so references to the previous value
  // dangle afterwards.
  template <class U>
  requires std::is_constructible_v<T, U&&> HeapOptional& operator=(U&& value) {
    value_ = std::make_unique<T>(std::forward<U>(value));
    return *this;
  }
  ~HeapOptional() = default;

  [[nodiscard]] bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  // Requires a value: nothing here checks for null.
  const T& operator*() const { return *value_; }
  T& operator*() { return *value_; }
  const T* operator->() const { return value_.get(); }
  T* operator->() { return value_.get(); }
  void reset() { value_.reset(); }
  template <class U>
  T value_or(U&& otherwise) const {
    return value_ ? *value_ : T(std::forward<U>(otherwise));
  }

  friend bool operator==(const HeapOptional& a, const HeapOptional& b) {
    // Once both sides agree on `has_value()`, `!a` means both are empty, so neither null pointer
    // is dereferenced.
    return a.has_value() == b.has_value() && (!a || *a == *b);
  }
  friend bool operator==(const HeapOptional& a, std::nullopt_t) { return !a; }
  friend bool operator==(const HeapOptional& a, const T& b) { return a && *a == b; }
  friend bool operator==(const HeapOptional& a, const std::optional<T>& b) {
    return a.has_value() == b.has_value() && (!a || *a == *b);
  }
  // Leaves out T itself, which has its own overload above; an empty object equals no plain value.
  template <class U>
  requires(!std::is_same_v<U, T> && requires(const T& t, const U& u) { t == u; }) friend bool
  operator==(const HeapOptional& a, const U& b) {
    return a && *a == b;
  }

  // How a test failure shows it.
  friend std::ostream& operator<<(std::ostream& out, const HeapOptional& value) {
    if (!value) return out << "(nullopt)";
    return out << '(' << *value << ')';
  }

 private:
  std::unique_ptr<T> value_;
};

}  // namespace quorvel::util
