// Failures as values: DeriveError, Result<T>, and the one panic type.
#pragma once

#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "syntax/token.hpp"

namespace flatcast_derive {

/// One compile error: a message and the source range it concerns, from the
/// span of its first token to the span of its last.
struct DeriveError {
  std::string message;
  SourceSpan first;
  SourceSpan last;
};

/// An error at one span.
DeriveError error_at_span(SourceSpan span, std::string_view message);
/// An error spanning the tokens from the first to the last; the call site
/// when there are none.
DeriveError error_at_node(const TokenList& tokens, std::string_view message);
/// Overload for syntax pieces, which keep their tokens in `tokens`.
template <class Piece>
requires requires(const Piece& p) { p.tokens; }
DeriveError error_at_node(const Piece& piece, std::string_view message) {
  return error_at_node(piece.tokens, message);
}

/// The tokens that replace a derive's whole output on failure:
/// `::core::compile_error! { "message" }`. The leading path and `!` carry the
/// error's first span and the brace group and literal its last, so that a
/// compiler which cannot join spans still underlines the whole range.
TokenList render_compile_error(ExpansionContext& cx, const DeriveError& error);

/// The panic type: a state that an earlier check excludes, or a failure of
/// the token platform on tokens the library built itself. The bridge catches
/// it at the C boundary and hands the text to the compiler.
struct Panic {
  std::string message;
};

[[noreturn]] void panic(std::string_view message);
/// Panics with "internal error: entered unreachable code".
[[noreturn]] void unreachable();

/// The value of a successful step that yields nothing.
struct Unit {};

/// A value or a DeriveError.
///
/// Reading the value of a failed Result, or the error of a successful one,
/// is an internal error and panics instead of reading the inactive member.
template <class T>
class [[nodiscard]] Result {
  static_assert(!std::is_reference_v<T> && !std::is_const_v<T>,
                "Result holds a plain value type");
  static_assert(!std::is_same_v<std::remove_cv_t<T>, DeriveError>,
                "a Result cannot hold a DeriveError as its value");

 public:
  Result(T value) : ok_(true) { new (&value_) T(std::move(value)); }
  Result(DeriveError error) : ok_(false) {
    new (&error_) DeriveError(std::move(error));
  }
  Result(const Result& other) requires std::is_copy_constructible_v<T>
      : ok_(other.ok_) {
    if (ok_)
      new (&value_) T(other.value_);
    else
      new (&error_) DeriveError(other.error_);
  }
  Result(Result&& other) noexcept(std::is_nothrow_move_constructible_v<T>)
      : ok_(other.ok_) {
    if (ok_)
      new (&value_) T(std::move(other.value_));
    else
      new (&error_) DeriveError(std::move(other.error_));
  }
  Result& operator=(const Result& other) requires
      std::is_copy_constructible_v<T> && std::is_copy_assignable_v<T> {
    if (this != &other) assign(other);
    return *this;
  }
  Result& operator=(Result&& other) noexcept(
      std::is_nothrow_move_constructible_v<T>&&
          std::is_nothrow_move_assignable_v<T>) {
    if (this != &other) assign(std::move(other));
    return *this;
  }
  ~Result() { destroy(); }

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }

  T& value() & { return checked_value(); }
  const T& value() const& { return checked_value(); }
  T&& value() && { return std::move(checked_value()); }
  T* operator->() { return &checked_value(); }
  const T* operator->() const { return &checked_value(); }
  T& operator*() & { return checked_value(); }
  const T& operator*() const& { return checked_value(); }
  T&& operator*() && { return std::move(checked_value()); }

  const DeriveError& error() const& { return checked_error(); }
  DeriveError&& error() && { return std::move(checked_error()); }

 private:
  T& checked_value() {
    if (!ok_) panic("internal error: value of a failed Result");
    return value_;
  }
  const T& checked_value() const {
    if (!ok_) panic("internal error: value of a failed Result");
    return value_;
  }
  DeriveError& checked_error() {
    if (ok_) panic("internal error: error of a successful Result");
    return error_;
  }
  const DeriveError& checked_error() const {
    if (ok_) panic("internal error: error of a successful Result");
    return error_;
  }

  void destroy() {
    if (ok_)
      value_.~T();
    else
      error_.~DeriveError();
  }

  // Assigns from another Result (`Other` is `const Result&` or `Result`).
  // When the two hold different members, the new member is first built in a
  // temporary, so a throwing copy leaves this object as it was; only then is
  // the old member destroyed and the new one moved into place.
  template <class Other>
  void assign(Other&& other) {
    if (ok_ && other.ok_) {
      value_ = std::forward<Other>(other).value_;
    } else if (!ok_ && !other.ok_) {
      error_ = std::forward<Other>(other).error_;
    } else if (ok_) {
      DeriveError error(std::forward<Other>(other).error_);
      value_.~T();
      new (&error_) DeriveError(std::move(error));  // cannot throw
      ok_ = false;
    } else {
      T value(std::forward<Other>(other).value_);
      if constexpr (std::is_nothrow_move_constructible_v<T>) {
        error_.~DeriveError();
        new (&value_) T(std::move(value));
        ok_ = true;
      } else {
        // Should the move throw, an empty error keeps the object alive for
        // its destructor.
        error_.~DeriveError();
        try {
          new (&value_) T(std::move(value));
        } catch (...) {
          new (&error_) DeriveError();
          throw;
        }
        ok_ = true;
      }
    }
  }

  bool ok_;
  union {
    T value_;
    DeriveError error_;
  };
};

/// Success or a DeriveError.
using Status = Result<Unit>;
inline Status ok_status() { return Unit{}; }

}  // namespace flatcast_derive

#define FCD_CONCAT_INNER(a, b) a##b
#define FCD_CONCAT(a, b) FCD_CONCAT_INNER(a, b)

/// Evaluates a Status or Result expression and returns its error from the
/// enclosing function when it failed.
#define FCD_TRY(expr)                                                     \
  do {                                                                    \
    auto&& fcd_try_result_ = (expr);                                      \
    if (!fcd_try_result_.ok()) return std::move(fcd_try_result_).error(); \
  } while (false)

/// `FCD_ASSIGN_OR_RETURN(auto x, expr);` declares x from a successful Result
/// and returns the error otherwise.
#define FCD_ASSIGN_OR_RETURN(decl, expr) \
  FCD_ASSIGN_OR_RETURN_IMPL(FCD_CONCAT(fcd_result_, __LINE__), decl, expr)
#define FCD_ASSIGN_OR_RETURN_IMPL(tmp, decl, expr) \
  auto tmp = (expr);                               \
  if (!tmp.ok()) return std::move(tmp).error();    \
  decl = std::move(tmp).value()
