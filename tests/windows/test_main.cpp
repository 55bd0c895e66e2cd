// The Windows platform tests' entry. Started with a helper's words, the program plays another
// start in the run lock tests instead of running the tests:
//   --take-lock DIR NOTE   takes DIR's run lock, appends what it got to NOTE, ends
//   --hold-lock DIR        takes DIR's run lock, makes DIR\taken, holds on until DIR\release
//   --wait-for FILE        waits until FILE is there
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/windows/chain_lock.h"
#include "platform/windows/win32.h"
#include "windows/platform_in.h"

namespace {

// Long enough for any test, short enough that a stuck helper does not outlive the run.
constexpr int kHelperPatienceMs = 30000;

bool WaitFor(const std::string& file) {
  for (int waited = 0; waited < kHelperPatienceMs; waited += 10) {
    if (::GetFileAttributesA(file.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    ::Sleep(10);
  }
  return false;
}

const char* Word(lumvex::RunLockState state) {
  switch (state) {
    case lumvex::RunLockState::kHeld:
      return "held";
    case lumvex::RunLockState::kHeldElsewhere:
      return "elsewhere";
    case lumvex::RunLockState::kUnavailable:
      return "unavailable";
  }
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--take-lock") == 0) {
    const lumvex::RunLockState state = lumvex::testing::TakeRunLockIn(argv[2]);
    std::ofstream(argv[3], std::ios::app | std::ios::binary) << Word(state) << "\n";
    return state == lumvex::RunLockState::kHeld ? 0 : 75;
  }
  if (argc == 3 && std::strcmp(argv[1], "--hold-lock") == 0) {
    const std::string dir = argv[2];
    const lumvex::RunLockState state = lumvex::testing::TakeRunLockIn(dir);
    std::ofstream(dir + "\\taken", std::ios::binary) << Word(state) << "\n";
    return WaitFor(dir + "\\release") ? 0 : 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "--wait-for") == 0) return WaitFor(argv[2]) ? 0 : 1;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
