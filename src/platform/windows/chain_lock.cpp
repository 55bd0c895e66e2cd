// The run lock on Windows: the record in the lock file, the processes it names, and its guarded
// update.
#include "platform/windows/chain_lock.h"

#include <tlhelp32.h>

#include <charconv>
#include <cwctype>
#include <string>

#include "platform/windows/file_steps.h"

namespace lumvex::windows {
namespace {

// Another start holds the guard only for a read and a write; one that holds it longer than this
// is taken for a run going on.
constexpr int kGuardTries = 200;
constexpr DWORD kGuardRetryMs = 10;

uint64_t StartTimeOf(HANDLE process) {
  FILETIME created{};
  FILETIME exited{};
  FILETIME kernel{};
  FILETIME user{};
  if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return static_cast<uint64_t>(created.dwHighDateTime) << 32 | created.dwLowDateTime;
}

uint64_t StartTimeOf(DWORD pid) {
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return 0;
  const uint64_t started = StartTimeOf(process);
  ::CloseHandle(process);
  return started;
}

bool IsCommandInterpreter(const wchar_t* exe) {
  std::wstring name(exe);
  const auto slash = name.find_last_of(L"\\/");
  if (slash != std::wstring::npos) name.erase(0, slash + 1);
  for (wchar_t& c : name) c = static_cast<wchar_t>(std::towlower(c));
  return name == L"cmd.exe";
}

bool ReadNumber(std::string_view& text, uint64_t& value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end == text.data()) return false;
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  return true;
}

bool ReadMark(std::string_view& text, std::string_view label, ProcessMark& mark) {
  if (!text.starts_with(label)) return false;
  text.remove_prefix(label.size());
  uint64_t pid = 0;
  if (!ReadNumber(text, pid) || pid > 0xffffffffu || !ReadNumber(text, mark.started)) return false;
  mark.pid = static_cast<DWORD>(pid);
  if (!text.starts_with("\r\n")) return false;
  text.remove_prefix(2);
  return true;
}

std::string MarkLine(std::string_view label, const ProcessMark& mark) {
  return std::string(label) + std::to_string(mark.pid) + " " + std::to_string(mark.started) +
         "\r\n";
}

// The lock file, open for reading and writing; made when missing.
HANDLE OpenLockFile(const std::string& path) {
  return ::CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool TakeGuard(HANDLE file, OVERLAPPED& at) {
  for (int attempt = 0; attempt < kGuardTries; ++attempt) {
    if (attempt > 0) ::Sleep(kGuardRetryMs);
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      return true;
    }
    if (::GetLastError() != ERROR_LOCK_VIOLATION) return false;
  }
  return false;
}

std::string ReadAll(HANDLE file) {
  std::string text(512, '\0');
  DWORD got = 0;
  ::SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  if (!::ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &got, nullptr)) got = 0;
  text.resize(got);
  return text;
}

bool WriteRecord(HANDLE file, const ChainLockRecord& record) {
  const std::string text = ChainLockText(record);
  DWORD written = 0;
  return ::SetFilePointer(file, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
         ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size() && ::SetEndOfFile(file) && ::FlushFileBuffers(file);
}

}  // namespace

std::string ChainLockText(const ChainLockRecord& record) {
  return MarkLine("chain ", record.chain) + MarkLine("holder ", record.holder);
}

std::optional<ChainLockRecord> ParseChainLock(std::string_view text) {
  ChainLockRecord record;
  if (!ReadMark(text, "chain ", record.chain) || !ReadMark(text, "holder ", record.holder) ||
      !text.empty()) {
    return std::nullopt;
  }
  return record;
}

ChainLockVerdict DecideChainLock(const std::optional<ChainLockRecord>& found,
                                 const ProcessMark& ourChain, bool chainAlive, bool holderAlive,
                                 bool handOffThere) {
  if (!found) return ChainLockVerdict::kTake;
  if (holderAlive) return ChainLockVerdict::kRefuse;
  if (found->chain.pid == 0 || !chainAlive || !handOffThere) return ChainLockVerdict::kTake;
  return found->chain == ourChain ? ChainLockVerdict::kJoin : ChainLockVerdict::kRefuse;
}

ProcessMark ThisProcess() {
  return {::GetCurrentProcessId(), StartTimeOf(::GetCurrentProcess())};
}

ProcessMark ParentCommandInterpreter() {
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return {};
  const DWORD self = ::GetCurrentProcessId();
  DWORD parent = 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
       more = ::Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == self) parent = entry.th32ParentProcessID;
  }
  ProcessMark mark;
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more && parent != 0;
       more = ::Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == parent && IsCommandInterpreter(entry.szExeFile)) {
      mark = {parent, StartTimeOf(parent)};
    }
  }
  ::CloseHandle(snapshot);
  // A parent that started after us is another process that got the id of our ended one.
  if (mark.pid != 0 && (mark.started == 0 || mark.started > ThisProcess().started)) return {};
  return mark;
}

bool IsRunning(const ProcessMark& process) {
  if (process.pid == 0) return false;
  // The least access there is, which a process of another integrity level still grants.
  HANDLE handle = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process.pid);
  if (handle == nullptr) return false;
  DWORD code = 0;
  const bool running = StartTimeOf(handle) == process.started &&
                       ::GetExitCodeProcess(handle, &code) && code == STILL_ACTIVE;
  ::CloseHandle(handle);
  return running;
}

RunLockState TakeChainLock(const std::string& lockFile, const std::string& handOffFile) {
  HANDLE file = OpenLockFile(lockFile);
  if (file == INVALID_HANDLE_VALUE) return RunLockState::kUnavailable;
  OVERLAPPED at{};
  if (!TakeGuard(file, at)) {
    const bool busy = ::GetLastError() == ERROR_LOCK_VIOLATION;
    ::CloseHandle(file);
    return busy ? RunLockState::kHeldElsewhere : RunLockState::kUnavailable;
  }
  const std::optional<ChainLockRecord> found = ParseChainLock(ReadAll(file));
  const ProcessMark ourChain = ParentCommandInterpreter();
  const ProcessMark self = ThisProcess();
  const bool holderAlive = found && found->holder != self && IsRunning(found->holder);
  const bool chainAlive = found && IsRunning(found->chain);
  const ChainLockVerdict verdict =
      DecideChainLock(found, ourChain, chainAlive, holderAlive, Exists(handOffFile));
  RunLockState state = RunLockState::kHeldElsewhere;
  if (verdict != ChainLockVerdict::kRefuse) {
    state = WriteRecord(file, {ourChain, self}) ? RunLockState::kHeld : RunLockState::kUnavailable;
  }
  ::UnlockFileEx(file, 0, 1, 0, &at);
  ::CloseHandle(file);
  return state;
}

namespace {

class WindowsRunLock final : public RunLockSteps {
 public:
  TakenRunLock Take(const std::string& lockFile, const std::string& handOffFile) override {
    return {TakeChainLock(lockFile, handOffFile), -1};
  }
};

}  // namespace
}  // namespace lumvex::windows

namespace lumvex {

RunLockSteps& SystemRunLock() {
  static windows::WindowsRunLock lock;
  return lock;
}

}  // namespace lumvex
