#pragma once

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quorvel::util {

// A chain of messages, outermost first. Callers add context by wrapping; the final
// error report prints the first message and then every cause below it.
class Error {
 public:
  explicit Error(std::string message) { chain_.push_back(std::move(message)); }

  // A new error whose outermost message is `context` and whose causes are this chain.
  [[nodiscard]] Error wrap(std::string context) const& {
    Error outer{std::move(context)};
    outer.chain_.insert(outer.chain_.end(), chain_.begin(), chain_.end());
    return outer;
  }
  [[nodiscard]] Error wrap(std::string context) && {
    chain_.insert(chain_.begin(), std::move(context));
    return std::move(*this);
  }

  [[nodiscard]] const std::string& message() const { return chain_.front(); }
  [[nodiscard]] std::span<const std::string> causes() const {
    return std::span<const std::string>(chain_).subspan(1);
  }

 private:
  std::vector<std::string> chain_;
};

// Holds either a T or an Error (our own small stand-in for std::expected).
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}      // NOLINT
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  [[nodiscard]] bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& operator*() & { return std::get<0>(state_); }
  const T& operator*() const& { return std::get<0>(state_); }
  T&& operator*() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }

  Error& error() & { return std::get<1>(state_); }
  const Error& error() const& { return std::get<1>(state_); }
  Error&& error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, Error> state_;
};

// Success or an Error, for operations that produce nothing else.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}  // NOLINT

  [[nodiscard]] bool has_value() const { return !error_.has_value(); }
  explicit operator bool() const { return has_value(); }

  Error& error() & { return *error_; }
  const Error& error() const& { return *error_; }
  Error&& error() && { return std::move(*error_); }

 private:
  std::optional<Error> error_;  // success costs no allocation
};

using Status = Result<void>;

}  // namespace quorvel::util
