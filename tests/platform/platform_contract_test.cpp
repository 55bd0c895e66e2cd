// The same cases against the fake and the terminal platform, so the whole-mode tests' double
// cannot drift from the real thing: keys, waits, beeps and stops of a start with no terminal.
// The run folder's files, lock and history are held to the system's own in
// file_steps_contract_test.cpp.
// The terminal platform runs in a child process with no terminal, since a stop it notes stays
// for the rest of its process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <type_traits>

#include "platform/posix/posix_platform.h"
#include "support/fake_platform.h"

namespace lumvex {
namespace {

namespace fs = std::filesystem;

// What a case works on: the platform and a way to send the process a stop signal.
struct Scene {
  Platform& platform;
  std::function<void(int)> sendStop;
};
using Case = std::function<void(Scene&)>;

// The fake as a start with no terminal sees it; virtual time.
struct Fake {
  static void Run(const Case& body) {
    testing::FakePlatform fake;
    fake.SetAttended(false);
    fake.SetKeyboardAvailable(false);
    Scene scene{fake, [&fake](int signal) { fake.RaiseStop(signal); }};
    body(scene);
  }
};

// The terminal platform in a child with standard input from /dev/null and its output (the
// child's test report included) read back here; real time. The child works in an empty folder
// of its own, which the terminal side must leave empty.
struct Real {
  static void Run(const Case& body) {
    std::string pattern = (fs::temp_directory_path() / "lumvex-contract-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(out[0]);
      const int null = ::open("/dev/null", O_RDONLY);
      ::dup2(null, STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(out[1], STDERR_FILENO);
      ::alarm(60);  // a failure guard only: a stuck case ends here
      int status = 2;
      if (::chdir(folder.c_str()) == 0) {
        try {
          {
            PosixPlatform platform;
            Scene scene{platform, [](int signal) { ::raise(signal); }};
            body(scene);
          }
          EXPECT_TRUE(fs::is_empty(folder)) << "the terminal side made a file";
          status = ::testing::Test::HasFailure() ? 1 : 0;
        } catch (...) {
          std::printf("the case threw\n");
        }
      }
      std::fflush(stdout);
      ::_exit(status);
    }
    ::close(out[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
      if (n > 0) report.append(buffer, static_cast<size_t>(n));
      if (n < 0 && errno != EINTR) break;
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the terminal platform failed the case:\n"
        << report;
  }
};

template <typename Subject>
class PlatformContract : public ::testing::Test {};
using Subjects = ::testing::Types<Fake, Real>;
class SubjectNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    return std::is_same_v<T, Fake> ? "Fake" : "Real";
  }
};
TYPED_TEST_SUITE(PlatformContract, Subjects, SubjectNames);

TYPED_TEST(PlatformContract, WithNoTerminalNoKeyComesAndNobodyIsThere) {
  TypeParam::Run([](Scene& scene) {
    Platform& p = scene.platform;
    EXPECT_FALSE(p.Attended());
    EXPECT_FALSE(p.KeyboardAvailable());
    EXPECT_FALSE(p.KeyWaiting());
    EXPECT_EQ(p.ReadKey(), kNoKey);
    // A screen waiting for a key must not hang where none can come.
    const double before = p.MonotonicSeconds();
    p.IdleUntilKey();
    EXPECT_LT(p.MonotonicSeconds() - before, 1.0);
  });
}

TYPED_TEST(PlatformContract, WaitsIdlesAndBeepsTakeAtLeastTheirLength) {
  TypeParam::Run([](Scene& scene) {
    Platform& p = scene.platform;
    double before = p.MonotonicSeconds();
    p.Wait(0.05);
    EXPECT_GE(p.MonotonicSeconds() - before, 0.05);
    // With no keyboard nothing can end an idle early.
    before = p.MonotonicSeconds();
    p.Idle(0.05);
    EXPECT_GE(p.MonotonicSeconds() - before, 0.05);
    before = p.MonotonicSeconds();
    p.Beep();
    EXPECT_GE(p.MonotonicSeconds() - before, Platform::kBeepSeconds);
  });
}

TYPED_TEST(PlatformContract, AStopMakesEveryPollWaitAndCheckThrowFromThenOn) {
  TypeParam::Run([](Scene& scene) {
    Platform& p = scene.platform;
    p.KeyboardAvailable();  // the platform is set up, as at a start's first question to it
    EXPECT_NO_THROW(p.CheckStop());
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
      scene.sendStop(signal);
      const std::function<void()> steps[] = {
          [&] { p.CheckStop(); },    [&] { p.KeyWaiting(); }, [&] { p.ReadKey(); },
          [&] { p.Idle(0.01); },     [&] { p.Wait(0.01); },   [&] { p.Beep(); },
          [&] { p.IdleUntilKey(); }, [&] { p.CheckStop(); }};  // and it stays
      for (size_t i = 0; i < std::size(steps); ++i) {
        try {
          steps[i]();
          ADD_FAILURE() << "step " << i << " went on after signal " << signal;
        } catch (const StopRequest& stop) {
          EXPECT_EQ(stop.signal, signal) << "step " << i;
        }
      }
    }
  });
}

}  // namespace
}  // namespace lumvex
