#pragma once
// How the file layer and the modes report a failure: a call that can fail
// returns a Result, which holds either what the call gives or why it
// failed. It is true when the call succeeded, so the test reads as it is
// meant:
//
//   const Result<FileStatus> info = fs.status(name);
//   if (!info) return "cannot find it: " + info.error().message();
//   use(info->size);
//
// The reason is a std::error_code by default: the system's own code (errno
// on POSIX, the Windows error code there), which knows its message and
// compares with a portable std::errc (error == std::errc::broken_pipe). A
// step that must also say what it was doing has a reason of its own
// (InPlaceFailure). Result<> gives nothing beyond success.
//
// The hot path keeps its own ways, made for speed: the output sink's
// sticky error and the reader's exception for an unterminated expression.

#include <optional>
#include <system_error>
#include <utility>
#include <variant>

namespace railfix {

template <typename T = void, typename E = std::error_code>
class [[nodiscard]] Result {
 public:
  Result(T value) : held_(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : held_(std::in_place_index<1>, std::move(error)) {}

  explicit operator bool() const { return held_.index() == 0; }
  T& operator*() { return std::get<0>(held_); }
  const T& operator*() const { return std::get<0>(held_); }
  T* operator->() { return &std::get<0>(held_); }
  const T* operator->() const { return &std::get<0>(held_); }
  // Only of a failure.
  const E& error() const { return std::get<1>(held_); }

 private:
  std::variant<T, E> held_;
};

template <typename E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;  // success
  Result(E error) : error_(std::move(error)) {}

  explicit operator bool() const { return !error_.has_value(); }
  // Only of a failure.
  const E& error() const { return *error_; }

 private:
  std::optional<E> error_;
};

}  // namespace railfix
