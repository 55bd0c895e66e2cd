// The in-memory platform for whole-mode tests.
#include "support/fake_platform.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "store/history_file.h"

namespace lumvex::testing {
namespace {

// Days since 1 January 1970 of a civil date, and back (proleptic Gregorian calendar).
long DaysFromCivil(int y, int m, int d) {
  // Counting years from March puts the leap day last in the year. 1 January 1970 becomes year 1969
  // with doy 306, and the sum comes to 719468, which the final subtraction turns into day 0.
  y -= m <= 2;
  // Integer division truncates toward zero, so a negative year is shifted by 399 first to round
  // down and keep yoe within 0 to 399.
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
  // Takes out the leap days passed so far before dividing by 365. On the last day of an era,
  // 146096 - 100 + 4 - 1 = 145999, which still gives year 399 and not 400.
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, so 10 and 11 are January and February, which belong to the next
  // civil year; the last line adds that year back.
  const long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

}  // namespace

// runFolder is initialised from *runFolder_, so the class must declare runFolder_ before it, and
// folder_ before both.
FakePlatform::FakePlatform()
    : folder_(kMemoryFolder),
      runFolder_(std::make_unique<RunFolder>(disk, lock, folder_)),
      runFolder(*runFolder_) {
  disk.observer = this;
  SetClock(2024, 6, 15, 9 * 3600);
}

namespace {

// A new folder of this double's own under the temporary folder.
std::string MakeTemporaryFolder() {
  std::random_device seed;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("lumvex-test-" + std::to_string(seed()) + std::to_string(seed()));
    std::error_code error;
    // A folder that already exists gives false here, so another run's folder is never adopted and
    // the loop tries a new name.
    if (std::filesystem::create_directory(path, error)) {
      std::filesystem::permissions(path, std::filesystem::perms::owner_all);
      return path.string();
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

}  // namespace

FakePlatform::FakePlatform(OnDisk)
    : folder_(MakeTemporaryFolder()),
      system_(std::make_unique<ObservedSystemSteps>(*this)),
      runFolder_(std::make_unique<RunFolder>(*system_, lock, folder_)),
      runFolder(*runFolder_) {
  SetClock(2024, 6, 15, 9 * 3600);
}

FakePlatform::~FakePlatform() {
  if (OnTheDisk()) {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

void FakePlatform::Done(Step step, const std::string& path, std::string_view bytes) {
  if (step == Step::kAppend && path == PathOf(kHistoryFile)) {
    std::string_view line = bytes;
    // Only one line end is dropped, so history holds the appended text as a line without its
    // terminator.
    if (line.ends_with('\n')) line.remove_suffix(1);
    history.emplace_back(line);
  }
  OnFileStep(step, path);
}

// The count drops only on a rename reported for stopSave_, because the earlier conditions
// short-circuit. With nth 2 the first such rename leaves 1 and the second raises the signal; at 0
// it stays quiet.
void FakePlatform::OnFileStep(Step step, const std::string& path) {
  // A stop that arrives while a save is under way: the save still completes.
  if (step == Step::kRename && path == PathOf(stopSave_) && stopSavesLeft_ > 0 &&
      --stopSavesLeft_ == 0) {
    RaiseStop(stopSaveSignal_);
  }
}

// Moves the wall clock alone. Keys are scheduled on mono_, so their times are unaffected.
void FakePlatform::SetClock(int year, int month, int day, double secondsOfDay) {
  wall_ = static_cast<double>(DaysFromCivil(year, month, day)) * 86400.0 + secondsOfDay;
}

ClockReading FakePlatform::Peek() const {
  // Rounding down, not toward zero, keeps the seconds non-negative before 1970: a wall time of -1
  // is day -1 at 86399 seconds.
  const double days = std::floor(wall_ / 86400.0);
  ClockReading r;
  CivilFromDays(static_cast<long>(days), r.year, r.month, r.day);
  r.secondsOfDay = wall_ - days * 86400.0;
  return r;
}

void FakePlatform::Advance(double seconds) {
  wall_ += seconds;
  mono_ += seconds;
  // A loop that waits for something that never comes ends in this exception instead of hanging the
  // test.
  if (mono_ > maxElapsed) throw std::runtime_error("virtual time ran past maxElapsed");
}

void FakePlatform::AddKey(Key key, double at) {
  ScheduledKey k{at, key};
  // Inserting after equal times keeps the queue sorted and lets keys with the same time come out
  // in the order they were added, which AddKeys relies on.
  auto pos = std::upper_bound(keys_.begin(), keys_.end(), k.at,
                              [](double t, const ScheduledKey& s) { return t < s.at; });
  keys_.insert(pos, std::move(k));
}

void FakePlatform::AddKeys(const std::vector<Key>& keys, double at) {
  for (const Key k : keys) AddKey(k, at);
}

void FakePlatform::ThrowIfStopped() const {
  // The signal is not cleared here, so once a stop is set each later call that checks it throws
  // again.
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
  // The queue is sorted, so the front key decides. Polling moves no time; a later key comes due
  // only through calls that advance the clock.
  return keyboard_ && !keys_.empty() && keys_.front().at <= mono_;
}

Key FakePlatform::ReadKey() {
  // KeyWaiting also makes the stop check and counts the present, so neither is repeated here.
  if (!KeyWaiting()) return kNoKey;
  const Key key = keys_.front().key;
  keys_.pop_front();
  return key;
}

// Sleeps until the earliest of the limit, the next key and smallUntil. At time 10 with a limit of
// 5 and a key at 12, it advances 2 seconds.
void FakePlatform::Idle(double maxSeconds) {
  ThrowIfStopped();
  ++presents;
  double step = maxSeconds;
  if (keyboard_ && !keys_.empty()) step = std::min(step, std::max(0.0, keys_.front().at - mono_));
  // A size change ends an idle, as it does on a terminal.
  if (mono_ < smallUntil) step = std::min(step, smallUntil - mono_);
  // The small minimum makes time pass even when a key is overdue or the limit is 0, so a caller
  // that keeps idling still reaches maxElapsed.
  Advance(std::max(step, 1e-6));
}

void FakePlatform::IdleUntilKey() {
  ThrowIfStopped();
  ++presents;
  ++keyIdles;
  if (!keyboard_) return;
  // With no key left, the step lands one second past maxElapsed, so Advance throws at once: at
  // time 40 with a limit of 100 it is 61.
  const double step = keys_.empty() ? maxElapsed + 1 - mono_ : keys_.front().at - mono_;
  Advance(std::max(step, 1e-6));
}

ClockReading FakePlatform::ReadClock() {
  // Each reading costs clockStep, so a loop that only reads the clock still makes progress.
  Advance(clockStep);
  return Peek();
}

double FakePlatform::MonotonicSeconds() {
  return mono_;
}

void FakePlatform::Wait(double seconds) {
  ThrowIfStopped();
  ++presents;
  // The wait and the screen are recorded before time moves, so they are kept even if Advance
  // throws.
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

void FakePlatform::PutFile(const std::string& name, const std::string& bytes) {
  if (OnTheDisk()) {
    std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write test file " + name);
    return;
  }
  disk.entries[PathOf(name)] =
      MemoryFileSteps::Entry{FileKind::kRegular, bytes, MemoryFileSteps::kUser, 1};
}

// A missing file and an empty one both give an empty string; HasFile tells them apart.
std::string FakePlatform::FileBytes(const std::string& name) const {
  if (OnTheDisk()) {
    std::ifstream in(PathOf(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  const auto it = disk.entries.find(PathOf(name));
  return it == disk.entries.end() ? std::string() : it->second.bytes;
}

bool FakePlatform::HasFile(const std::string& name) const {
  if (OnTheDisk()) {
    std::error_code ignored;
    // The link itself is examined, not its target, so a dangling link counts as present.
    return std::filesystem::exists(std::filesystem::symlink_status(PathOf(name), ignored));
  }
  return disk.entries.count(PathOf(name)) != 0;
}

void FakePlatform::RemoveFile(const std::string& name) {
  if (OnTheDisk()) {
    std::error_code ignored;
    std::filesystem::remove_all(PathOf(name), ignored);
    return;
  }
  disk.entries.erase(PathOf(name));
}

void FakePlatform::PutFolder(const std::string& name) {
  if (OnTheDisk()) {
    std::filesystem::create_directory(PathOf(name));
    return;
  }
  disk.entries[PathOf(name)] =
      MemoryFileSteps::Entry{FileKind::kFolder, "", MemoryFileSteps::kUser, 1};
}

std::map<std::string, std::string> FakePlatform::Contents() const {
  std::map<std::string, std::string> contents;
  if (OnTheDisk()) {
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      const std::string name = entry.path().filename().string();
      contents[name] = entry.is_directory() ? "<folder>" : FileBytes(name);
    }
    return contents;
  }
  // The trailing slash keeps out paths that merely begin with the folder's name, and leaves the
  // keys as bare names, as in the on-disk branch.
  const std::string prefix = folder_ + "/";
  for (const auto& [path, entry] : disk.entries) {
    if (!path.starts_with(prefix)) continue;
    contents[path.substr(prefix.size())] =
        entry.kind == FileKind::kFolder ? "<folder>" : entry.bytes;
  }
  return contents;
}

}  // namespace lumvex::testing
