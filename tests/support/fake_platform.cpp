// The in-memory platform for whole-mode tests.
#include "support/fake_platform.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/file_steps.h"
#include "platform/folder_lock.h"
#include "store/history_file.h"
#include "store/pair_save.h"

namespace lumvex::testing {
namespace {

// Days since 1 January 1970 of a civil date, and back (proleptic Gregorian calendar).
long DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(long z, int& y, int& m, int& d) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

}  // namespace

FakePlatform::FakePlatform() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lumvex-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  folder_ = pattern;
  files_ = std::make_unique<PairSave>(SystemFileSteps(), folder_);
  SetClock(2024, 6, 15, 9 * 3600);
}

FakePlatform::~FakePlatform() {
  if (lockFd_ >= 0) ::close(lockFd_);
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

void FakePlatform::SetClock(int year, int month, int day, double secondsOfDay) {
  wall_ = static_cast<double>(DaysFromCivil(year, month, day)) * 86400.0 + secondsOfDay;
}

ClockReading FakePlatform::Peek() const {
  const double days = std::floor(wall_ / 86400.0);
  ClockReading r;
  CivilFromDays(static_cast<long>(days), r.year, r.month, r.day);
  r.secondsOfDay = wall_ - days * 86400.0;
  return r;
}

void FakePlatform::Advance(double seconds) {
  wall_ += seconds;
  mono_ += seconds;
  if (mono_ > maxElapsed) throw std::runtime_error("virtual time ran past maxElapsed");
}

void FakePlatform::AddKey(Key key, double at) {
  ScheduledKey k{at, key};
  auto pos = std::upper_bound(keys_.begin(), keys_.end(), k.at,
                              [](double t, const ScheduledKey& s) { return t < s.at; });
  keys_.insert(pos, std::move(k));
}

void FakePlatform::AddKeys(const std::vector<Key>& keys, double at) {
  for (const Key k : keys) AddKey(k, at);
}

void FakePlatform::ThrowIfStopped() const {
  if (stopSignal_ != 0) throw StopRequest{stopSignal_};
}

void FakePlatform::StopDuringSave(const std::string& name, int signal, int nth) {
  stopSave_ = name;
  stopSaveSignal_ = signal;
  stopSavesLeft_ = nth;
}

void FakePlatform::CheckStop() {
  ThrowIfStopped();
}

bool FakePlatform::KeyWaiting() {
  ThrowIfStopped();
  ++presents;
  return keyboard_ && !keys_.empty() && keys_.front().at <= mono_;
}

Key FakePlatform::ReadKey() {
  if (!KeyWaiting()) return kNoKey;
  const Key key = keys_.front().key;
  keys_.pop_front();
  return key;
}

void FakePlatform::Idle(double maxSeconds) {
  ThrowIfStopped();
  ++presents;
  double step = maxSeconds;
  if (keyboard_ && !keys_.empty()) step = std::min(step, std::max(0.0, keys_.front().at - mono_));
  // A size change ends an idle, as it does on a terminal.
  if (mono_ < smallUntil) step = std::min(step, smallUntil - mono_);
  Advance(std::max(step, 1e-6));
}

void FakePlatform::IdleUntilKey() {
  ThrowIfStopped();
  ++presents;
  ++keyIdles;
  if (!keyboard_) return;
  const double step = keys_.empty() ? maxElapsed + 1 - mono_ : keys_.front().at - mono_;
  Advance(std::max(step, 1e-6));
}

ClockReading FakePlatform::ReadClock() {
  Advance(clockStep);
  return Peek();
}

double FakePlatform::MonotonicSeconds() {
  return mono_;
}

void FakePlatform::Wait(double seconds) {
  ThrowIfStopped();
  ++presents;
  waits.push_back(seconds);
  waitScreens.push_back(screen);
  Advance(seconds);
}

void FakePlatform::Beep() {
  ThrowIfStopped();
  ++presents;
  beeps.push_back(mono_);
  Advance(kBeepSeconds);
}

FileError FakePlatform::ReadFile(const std::string& name, std::string& bytes) {
  return ReadFileIn(*files_, name, bytes);
}

FileError FakePlatform::ReplaceFile(const std::string& name, std::string_view bytes) {
  const FileError result = ReplaceFileIn(*files_, name, bytes);
  NoteSave(name);
  return result;
}

FileError FakePlatform::ReplaceFiles(const std::vector<FileReplacement>& files,
                                     size_t& failedFile) {
  const FileError result = ReplaceFilesIn(*files_, files, failedFile);
  for (const FileReplacement& file : files) NoteSave(file.name);
  return result;
}

CutOffSave FakePlatform::FindCutOffSave(const std::vector<std::string>& names) {
  return files_->FindCutOffSave(names);
}

std::optional<Distrust> FakePlatform::CheckRunFolderTrust(const std::vector<std::string>& names) {
  return CheckRunFolder(folder_, names);
}

void FakePlatform::NoteSave(const std::string& name) {
  if (name == stopSave_ && stopSavesLeft_ > 0 && --stopSavesLeft_ == 0) RaiseStop(stopSaveSignal_);
}

RunLockState FakePlatform::TakeRunLock() {
  ++runLockTakes;
  // Each take plays a new start, so the lock of the start before it has gone with it. The
  // chain's handed-down lock is the real platform's business: the double takes its own.
  if (lockFd_ >= 0) {
    ::close(lockFd_);
    lockFd_ = -1;
  }
  const RunLockState state = runLock ? *runLock : TakeFolderLock(folder_.c_str(), nullptr, lockFd_);
  lockHeld_ = state == RunLockState::kHeld;
  return state;
}

void FakePlatform::AppendToHistory(std::string_view line) {
  history.emplace_back(line);
  AppendHistoryLine(folder_, line, lockHeld_);
}

std::string FakePlatform::RemoveLeftoverTemporaries(const std::vector<std::string>& names) {
  // As on the real folder, and only for the lock's holder.
  if (!lockHeld_) return "";
  return files_->Tidy(names);
}

void FakePlatform::PutFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(folder_ + "/" + name, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write test file " + name);
}

std::string FakePlatform::FileBytes(const std::string& name) const {
  std::ifstream in(folder_ + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool FakePlatform::HasFile(const std::string& name) const {
  return std::filesystem::exists(folder_ + "/" + name);
}

}  // namespace lumvex::testing
