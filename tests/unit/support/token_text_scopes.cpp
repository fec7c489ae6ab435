// Every unit test runs inside a TokenTextScope of its own: the tokens a test
// makes keep their texts until the test ends, and the next test starts with
// nothing kept.
#include <gtest/gtest.h>

#include <optional>

#include "syntax/token.hpp"

namespace flatcast_derive {
namespace {

class TokenTextScopePerTest : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override { scope_.emplace(); }
  void OnTestEnd(const ::testing::TestInfo&) override { scope_.reset(); }

 private:
  std::optional<TokenTextScope> scope_;
};

// Registered before main runs the tests; GoogleTest owns the listener.
const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(
      new TokenTextScopePerTest);
  return true;
}();

}  // namespace
}  // namespace flatcast_derive
