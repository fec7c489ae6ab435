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

namespace result_detail {
// The panics of a Result read the wrong way, out of line: every Result type
// shares them.
[[noreturn]] void value_of_failed_result();
[[noreturn]] void error_of_successful_result();
}  // namespace result_detail

/// A value or a DeriveError.
///
/// Reading the value of a failed Result, or the error of a successful one,
/// is an internal error and panics instead of reading the other member.
///
/// The two members share their storage. Both move without throwing, so
/// assignment needs no try: a copy is made first, then moved into place. (A
/// std::variant, or a std::optional beside the error, does the same in 12 to
/// 29 per cent more instructions per expansion in the unoptimised build that
/// users compile, as the library makes and checks a Result at nearly every
/// step of parsing; std::construct_at would bring all of <memory> into every
/// source.)
template <class T>
class [[nodiscard]] Result {
  static_assert(!std::is_reference_v<T> && !std::is_const_v<T>,
                "Result holds a plain value type");
  static_assert(!std::is_same_v<std::remove_cv_t<T>, DeriveError>,
                "a Result cannot hold a DeriveError as its value");
  static_assert(std::is_nothrow_move_constructible_v<T>,
                "a Result's value moves without throwing");

 public:
  Result(T value) : ok_(true) {
    ::new (static_cast<void*>(&value_)) T(std::move(value));
  }
  Result(DeriveError error) : ok_(false) {
    ::new (static_cast<void*>(&error_)) DeriveError(std::move(error));
  }
  Result(const Result& other) requires std::is_copy_constructible_v<T>
      : ok_(other.ok_) {
    if (ok_) {
      ::new (static_cast<void*>(&value_)) T(other.value_);
    } else {
      ::new (static_cast<void*>(&error_)) DeriveError(other.error_);
    }
  }
  Result(Result&& other) noexcept : ok_(other.ok_) {
    if (ok_) {
      ::new (static_cast<void*>(&value_)) T(std::move(other.value_));
    } else {
      ::new (static_cast<void*>(&error_)) DeriveError(std::move(other.error_));
    }
  }
  // Assigning a Result to itself keeps what it holds, also by move.
  Result& operator=(
      const Result& other) requires std::is_copy_constructible_v<T> {
    if (this != &other) *this = Result(other);
    return *this;
  }
  Result& operator=(Result&& other) noexcept {
    if (this != &other) {
      destroy();
      ok_ = other.ok_;
      if (ok_) {
        ::new (static_cast<void*>(&value_)) T(std::move(other.value_));
      } else {
        ::new (static_cast<void*>(&error_))
            DeriveError(std::move(other.error_));
      }
    }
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
    if (!ok_) result_detail::value_of_failed_result();
    return value_;
  }
  const T& checked_value() const {
    if (!ok_) result_detail::value_of_failed_result();
    return value_;
  }
  DeriveError& checked_error() {
    if (ok_) result_detail::error_of_successful_result();
    return error_;
  }
  const DeriveError& checked_error() const {
    if (ok_) result_detail::error_of_successful_result();
    return error_;
  }

  void destroy() {
    if (ok_) {
      value_.~T();
    } else {
      error_.~DeriveError();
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
