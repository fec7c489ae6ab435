// A non-owning reference to a callable, for callbacks that do not outlive
// the call they are passed to.
#pragma once

#include <type_traits>
#include <utility>

namespace flatcast_derive {

template <class Signature>
class FunctionRef;

template <class R, class... Args>
class FunctionRef<R(Args...)> {
 public:
  /// From a function (or a reference to one).
  template <class F>
  requires std::is_function_v<F> && std::is_invocable_r_v<R, F&, Args...>
  FunctionRef(F& f)  // NOLINT: implicit by design, like a function pointer
      : call_([](Target target, Args... args) -> R {
          return reinterpret_cast<F*>(target.function)(
              std::forward<Args>(args)...);
        }) {
    target_.function = reinterpret_cast<void (*)()>(&f);
  }

  /// From a function pointer.
  template <class F>
  requires std::is_function_v<F> && std::is_invocable_r_v<R, F&, Args...>
  FunctionRef(F* f)  // NOLINT: implicit by design
      : call_([](Target target, Args... args) -> R {
          return reinterpret_cast<F*>(target.function)(
              std::forward<Args>(args)...);
        }) {
    target_.function = reinterpret_cast<void (*)()>(f);
  }

  /// From a callable object (a lambda, most often).
  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> &&
           !std::is_function_v<std::remove_reference_t<F>> &&
           !std::is_pointer_v<std::remove_cvref_t<F>> &&
           std::is_invocable_r_v<R, F&, Args...>)
      FunctionRef(F&& f)  // NOLINT: implicit by design
      : call_([](Target target, Args... args) -> R {
          return (*static_cast<std::remove_reference_t<F>*>(target.object))(
              std::forward<Args>(args)...);
        }) {
    target_.object = const_cast<void*>(static_cast<const void*>(&f));
  }

  R operator()(Args... args) const {
    return call_(target_, std::forward<Args>(args)...);
  }

 private:
  union Target {
    void* object;
    void (*function)();
  };
  Target target_;
  R (*call_)(Target, Args...);
};

}  // namespace flatcast_derive
