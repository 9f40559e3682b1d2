// Buffered standard output: nothing written to standard error or at the end
// of a run may overtake text written to standard output before it.
#include "core/output.h"
#include "core/session_test_util.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/commands.h"
#include "core/errors.h"

namespace zvr {
namespace {

// Points descriptors 1 and 2 at one temporary file, so the file shows the
// order in which the bytes reached the two descriptors. Checks run after
// Contents() has restored the descriptors, so their reports stay visible.
class SharedDescriptors : public ::testing::Test {
 protected:
  void SetUp() override {
    std::fflush(stdout);
    std::fflush(stderr);
    char tmpl[] = "/tmp/zvr-out-XXXXXX";
    fd_ = ::mkstemp(tmpl);
    ASSERT_GE(fd_, 0);
    path_ = tmpl;
    saved1_ = ::dup(1);
    saved2_ = ::dup(2);
    ::dup2(fd_, 1);
    ::dup2(fd_, 2);
  }
  void TearDown() override {
    Restore();
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  void Restore() {
    if (saved1_ < 0) return;
    ::dup2(saved1_, 1);
    ::dup2(saved2_, 2);
    ::close(saved1_);
    ::close(saved2_);
    saved1_ = saved2_ = -1;
  }
  std::string Contents() {
    Restore();
    std::string s;
    char buf[4096];
    ::lseek(fd_, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;) s.append(buf, static_cast<size_t>(n));
    return s;
  }
  int fd_ = -1, saved1_ = -1, saved2_ = -1;
  std::string path_;
};

TEST_F(SharedDescriptors, StandardErrorWaitsForEarlierOutput) {
  out::Write("one\n");
  out::Write("two ");
  out::WriteErr("err\n");
  out::Write("three\n");
  out::Flush();
  EXPECT_EQ(Contents(), "one\ntwo err\nthree\n");
}

// The command line draws a report after what the run printed before it.
TEST_F(SharedDescriptors, FatalErrorAfterOutput) {
  out::Write("printed first\n");
  int status = 0;
  try {
    Fatal("then the fault");
  } catch (const ErrorReport& r) {
    status = cli::ShowReport(r, cli::HostSetup{});
  }
  EXPECT_EQ(Contents(), "printed first\nthen the fault\n");
  EXPECT_EQ(status, 2);
}

TEST_F(SharedDescriptors, ShownBoxReachesTheDescriptorAtOnce) {
  out::Write("x\n");
  try {
    NewError("E", 1, "", "d", false, "").Throw();
  } catch (const ErrorReport& r) {
    EXPECT_EQ(cli::ShowReport(r, cli::HostSetup{}), 1);
  }
  // Nothing flushes after it: the box must already be written.
  std::string got = Contents();
  EXPECT_EQ(got.rfind("x\n\u256D", 0), 0u) << got;
  EXPECT_EQ(got.substr(got.size() - 2), "\n\n");
}

TEST_F(SharedDescriptors, CommandLineReportThenMessageThenExit) {
  // Parser report on standard error first, the message again on standard
  // output, everything out by the time Main returns.
  int status = cli::Main({"run"});
  std::string got = Contents();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(got.rfind("Error: accepts 1 arg(s), received 0\n", 0), 0u) << got;
  std::string tail = "accepts 1 arg(s), received 0\n";
  ASSERT_GE(got.size(), tail.size());
  EXPECT_EQ(got.substr(got.size() - tail.size()), tail) << got;
}

TEST_F(SharedDescriptors, MainFlushesOnNormalEnd) {
  int status = cli::Main({});
  EXPECT_EQ(Contents(), "Welcome to ZVR-CLI! Use --help for usage info\n");
  EXPECT_EQ(status, 0);
}

TEST(Capture, CollectsBothStreams) {
  std::string o, e;
  out::SetCapture(&o, &e);
  out::Write("a");
  out::WriteErr("b");
  out::Write("c");
  out::SetCapture(nullptr);
  EXPECT_EQ(o, "ac");
  EXPECT_EQ(e, "b");
}

}  // namespace
}  // namespace zvr
