// Misusing a result (its value when it failed, its error when it succeeded)
// aborts the computation instead of reading the wrong member of the union.
#include <gtest/gtest.h>

#include <string>

#include "base/abort.h"
#include "base/error.h"

namespace dwem {
namespace {

TEST(Result, MisuseAborts) {
  const Result<std::string> failed = PyError::value("no");
  const Result<std::string> done = std::string("yes");
  EXPECT_THROW((void)failed.value(), ComputationAborted);
  EXPECT_THROW((void)*failed, ComputationAborted);
  EXPECT_THROW((void)failed->size(), ComputationAborted);
  EXPECT_THROW((void)done.error(), ComputationAborted);
  EXPECT_THROW((void)Result<std::string>(PyError::index()).value(), ComputationAborted);
  EXPECT_EQ(*done, "yes");
  EXPECT_EQ(failed.error().message(), "no");

  const Status fine;
  EXPECT_THROW((void)fine.error(), ComputationAborted);
  EXPECT_THROW((void)Status().error(), ComputationAborted);
  EXPECT_EQ(Status(PyError::overflow()).error().kind, ErrorKind::Overflow);
}

// A Result<bool> holding false is a success: ok() says so, the value says false.
TEST(Result, BoolValueIsNotItsSuccess) {
  const Result<bool> no = false;
  EXPECT_TRUE(no.ok());
  EXPECT_FALSE(*no);
  static_assert(!std::is_constructible_v<bool, Result<bool>>, "no conversion to bool");
}

}  // namespace
}  // namespace dwem
