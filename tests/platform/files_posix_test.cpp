// Tests of the POSIX file steps' one write loop and path helpers, on real pipes and folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/files.h"

namespace lumvex {
namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnAlarm(int) {
  g_stop = 1;
}

// Reads the pipe to its end, slowly at first, so that the writer meets a full pipe.
std::string DrainSlowly(int fd) {
  std::string got;
  char buffer[4096];
  for (int round = 0;; ++round) {
    if (round < 4) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

// Fills the pipe until it takes no more, leaving its writing end blocking, so that the next
// write waits before it has written a byte; returns how many bytes it holds.
size_t FillPipe(int fd) {
  ::fcntl(fd, F_SETFL, O_NONBLOCK);
  const std::string chunk(4096, 'f');
  size_t filled = 0;
  for (;;) {
    const ssize_t n = ::write(fd, chunk.data(), chunk.size());
    if (n <= 0) break;
    filled += static_cast<size_t>(n);
  }
  ::fcntl(fd, F_SETFL, 0);
  return filled;
}

// Given a non-blocking pipe much smaller than the text and a reader that is slow to start, we
// should wait for room each time the pipe is full and deliver every byte in order.
TEST(WriteAll, WaitsForRoomOnANonBlockingDescriptor) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
  std::string text;
  for (int i = 0; i < 300000; ++i) text.push_back(static_cast<char>('a' + i % 26));
  std::string got;
  std::thread reader([&] { got = DrainSlowly(ends[0]); });
  EXPECT_TRUE(WriteAll(ends[1], text));
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  EXPECT_TRUE(got == text) << got.size();
}

// Given a write held up by a full pipe that nobody reads yet, we should give up once a signal
// has set the stop flag, and go on writing after a signal while the flag stays clear.
TEST(WriteAll, GivesUpOnAnInterruptionOnlyOnceTheStopFlagIsSet) {
  struct sigaction action {};
  action.sa_handler = OnAlarm;  // no SA_RESTART: the blocked write returns EINTR
  struct sigaction old {};
  ASSERT_EQ(::sigaction(SIGALRM, &action, &old), 0);
  const std::string text(1 << 20, 'x');
  for (const bool setsStop : {true, false}) {
    SCOPED_TRACE(setsStop);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const size_t filled = FillPipe(ends[1]);
    g_stop = 0;
    volatile std::sig_atomic_t clear = 0;
    std::string got;
    std::thread reader;
    if (!setsStop) {
      // The reader starts well after the signal, so the write is interrupted while it waits;
      // it is born with the signal blocked, so the signal goes to the writer.
      sigset_t alarm, before;
      sigemptyset(&alarm);
      sigaddset(&alarm, SIGALRM);
      ::pthread_sigmask(SIG_BLOCK, &alarm, &before);
      reader = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        got = DrainSlowly(ends[0]);
      });
      ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    itimerval once{};
    once.it_value.tv_usec = 50000;
    ASSERT_EQ(::setitimer(ITIMER_REAL, &once, nullptr), 0);
    const bool whole = WriteAll(ends[1], text, setsStop ? &g_stop : &clear);
    ::close(ends[1]);
    if (reader.joinable()) reader.join();
    ::close(ends[0]);
    EXPECT_EQ(g_stop, 1) << "the signal came";
    EXPECT_EQ(whole, !setsStop);
    if (!setsStop) {
      EXPECT_EQ(got.size(), filled + text.size());
    }
  }
  ::sigaction(SIGALRM, &old, nullptr);
}

// Given paths with and without folders, and links relative, absolute and dangling, we should
// get each path's folder and each link's destination from the link's own folder.
TEST(PathSteps, FolderOfAPathAndWhereALinkLeads) {
  const struct {
    const char* path;
    const char* folder;
  } folders[] = {{"lumvex.d1", "."}, {"/lumvex.d1", "/"}, {"a/b/lumvex.d1", "a/b"},
                 {"/run/x", "/run"}, {"./x", "."},        {"a/", "a"}};
  for (const auto& c : folders) EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;

  char name[] = "/tmp/lxfiles.XXXXXX";
  ASSERT_NE(::mkdtemp(name), nullptr);
  const std::string folder = name;
  std::filesystem::create_directory(folder + "/sub");
  std::filesystem::create_symlink("target", folder + "/sub/relative");
  std::filesystem::create_symlink("/etc/hostname", folder + "/absolute");
  std::filesystem::create_symlink("../missing", folder + "/sub/dangling");
  { std::ofstream(folder + "/plain") << "x"; }
  EXPECT_EQ(LinkDestination(folder + "/sub/relative"), folder + "/sub/target");
  EXPECT_EQ(LinkDestination(folder + "/absolute"), "/etc/hostname");
  EXPECT_EQ(LinkDestination(folder + "/sub/dangling"), folder + "/sub/../missing");
  EXPECT_EQ(LinkDestination(folder + "/plain"), std::nullopt);
  EXPECT_EQ(LinkDestination(folder + "/none"), std::nullopt);
  EXPECT_TRUE(Exists(folder + "/sub/dangling")) << "a link counts itself";
  EXPECT_FALSE(Exists(folder + "/none"));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace lumvex
