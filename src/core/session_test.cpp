// The confinement's one test of whether a script may use a path.
#include "core/session.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace zvr {
namespace {

TEST(Confinement, NamesRefusesNulBytesAndWhatTheFilterRefuses) {
  Confinement c;
  EXPECT_TRUE(c.Names("a.txt"));
  // The system would see only "a": never that file instead.
  EXPECT_FALSE(c.Names(std::string("a\0b", 3)));
  c.baseDir = std::string("/tmp/x\0y", 8);
  EXPECT_FALSE(c.Names("a.txt"));
  c.baseDir = "/tmp";
  c.pathAllowed = [](std::string_view p) { return p != "secret"; };
  EXPECT_TRUE(c.Names("a.txt"));
  EXPECT_FALSE(c.Names("secret"));
}

}  // namespace
}  // namespace zvr
