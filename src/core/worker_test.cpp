#include "core/worker.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace zvr {
namespace {

TEST(Worker, RunsJobsInOrderAndWaitsForThem) {
  std::string order;
  Worker w;
  for (char c : std::string("abcdef")) w.Post([&order, c] { order += c; });
  w.Wait();
  EXPECT_EQ(order, "abcdef");
  w.Post([&order] { order += 'g'; });
  w.Wait();
  EXPECT_EQ(order, "abcdefg");
}

// The step after a failed one (a commit after a failed write) must not
// run; the failure reaches the waiter once, and later jobs run again.
TEST(Worker, AFailureSkipsTheJobsAfterItAndIsThrownOnce) {
  std::string ran;
  Worker w;
  w.Post([&ran] { ran += 'a'; });
  w.Post([] { throw std::runtime_error("disk full"); });
  w.Post([&ran] { ran += 'c'; });
  try {
    w.Wait();
    ADD_FAILURE() << "no failure thrown";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "disk full");
  }
  EXPECT_EQ(ran, "a");
  EXPECT_NO_THROW(w.Wait());
  w.Post([&ran] { ran += 'd'; });
  w.Wait();
  EXPECT_EQ(ran, "ad");
}

TEST(Worker, EndingWaitsForThePostedJobs) {
  int done = 0;
  {
    Worker w;
    for (int i = 0; i < 100; ++i) w.Post([&done] { ++done; });
  }
  EXPECT_EQ(done, 100);
}

}  // namespace
}  // namespace zvr
