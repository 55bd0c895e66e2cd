// Runs a batch file line by line: the interpreter's own steps, batch files started by name
// (which take over) or by "call" (which come back), external command lines, and the command
// line of a Lumvex hand-off file as the shell command it is.
#include "lxcmd/interpreter.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "lxcmd/batch_file.h"
#include "lxcmd/batch_line.h"
#include "lxcmd/shell_command.h"
#include "lxcmd/substitute.h"
#include "lxcmd/words.h"
#include "platform/file_lookup.h"
#include "platform/file_steps.h"
#include "platform/files.h"
#include "platform/local_clock.h"
#include "platform/owner_check.h"
#include "store/data_files.h"
#include "store/hand_off_file.h"
#include "store/history_file.h"
#include "store/run_history.h"

namespace lxcmd {
namespace {

constexpr std::size_t kParameterCount = 10;  // %0 to %9

// One batch file being run. A run keeps a stack of them: "call" pushes one, the end of a
// file pops it, and a batch file started by name replaces the top one, so a chain of any
// length is a loop over one entry.
struct Frame {
  std::string name;                 // as it was started, for messages
  std::vector<std::string> params;  // %0 to %9
  std::vector<std::string> lines;
  std::vector<BatchLine> parsed;
  std::size_t next = 0;
  bool handOff = false;  // a Lumvex hand-off file: line 2 is the item's shell command
  int item = 0;          // of a hand-off file: the item it runs
  std::string folder;    // of a hand-off file: the run folder it stands in
};

enum class Step { kGoOn, kStop, kInterrupted };

void WriteText(std::FILE* out, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), out);
  std::fputc('\n', out);
}

void Report(BatchSession& session, std::string_view message) {
  std::fputs("lxcmd: ", session.err);
  WriteText(session.err, message);
  std::fflush(session.err);
}

void ReportAt(BatchSession& session, const Frame& frame, std::size_t index,
              std::string_view message) {
  Report(session, frame.name + ":" + std::to_string(index + 1) + ": " + std::string(message));
}

std::string Plain(const Frame& frame, std::string_view text) {
  return SubstituteParameters(text, frame.params, ParameterQuoting::kPlain);
}

std::optional<Frame> LoadFrame(BatchSession& session, const std::string& path,
                               std::vector<std::string> params) {
  // A batch file runs as the user who runs lxcmd, so only one that user (or root) owns, in a
  // folder that nobody else can write, is run at all.
  if (const std::optional<lumvex::Distrust> distrust = lumvex::CheckTakenFile(path)) {
    Report(session, lumvex::DistrustText(*distrust) + "; it was not run.");
    return std::nullopt;
  }
  // Read as lumvex reads its files: only a regular file, and never waiting on one, so a FIFO
  // put in the batch file's place since it was found cannot hold the chain up. The message
  // gives the reason in the C library's words.
  std::string text;
  if (lumvex::ReadWholeFile(path, text) != lumvex::FileError::kOk) {
    Report(session, "cannot read batch file " + path + ": " + std::strerror(errno));
    return std::nullopt;
  }
  Frame frame;
  frame.name = params.front();
  frame.params = std::move(params);
  if (std::optional<lumvex::HandOffParts> handOff = lumvex::RecogniseHandOffFile(text)) {
    if (lumvex::HoldsLineBreak(handOff->command)) {
      // Its lines are no batch lines, and running only the first would be no better.
      Report(session, path + ": the item's command holds a line break; nothing of it was run");
      return std::nullopt;
    }
    frame.handOff = true;
    frame.item = handOff->item;
    frame.folder = lumvex::FolderOf(path);
    for (std::size_t i = 0; i < lumvex::kHandOffLineCount; ++i) {
      frame.lines.push_back(lumvex::HandOffLine(handOff->command, handOff->item, i));
    }
  } else {
    frame.lines = SplitBatchText(text);
  }
  frame.parsed.reserve(frame.lines.size());
  for (std::size_t i = 0; i < frame.lines.size(); ++i) {
    // The item's command is no batch line: nothing of it is parsed.
    frame.parsed.push_back(
        frame.handOff && i == lumvex::kItemCommandIndex ? BatchLine{} : ParseLine(frame.lines[i]));
  }
  return frame;
}

// True or false for a condition, or nullopt when it cannot be tested (a level given through
// a parameter that is not a number).
std::optional<bool> ConditionHolds(const BatchSession& session, const Frame& frame,
                                   const Condition& cond) {
  bool holds = false;
  switch (cond.kind) {
    case ConditionKind::kErrorLevel: {
      std::optional<int> level = ParseLevel(Plain(frame, cond.operand));
      if (!level) return std::nullopt;
      holds = session.errorLevel >= *level;
      break;
    }
    case ConditionKind::kExist: {
      std::string name = Unquote(Plain(frame, cond.operand));
      holds = !name.empty() && lumvex::PathExists(ResolvePath(session.cwd, name));
      break;
    }
    case ConditionKind::kEqual:
      holds = Plain(frame, cond.operand) == Plain(frame, cond.other);
      break;
  }
  return holds != cond.negate;
}

Step Goto(BatchSession& session, Frame& frame, std::size_t index, const std::string& label) {
  std::string target = FirstWord(Plain(frame, label));
  target.erase(0, std::min(target.find_first_not_of(':'), target.size()));
  if (target.empty()) {
    ReportAt(session, frame, index, "goto needs a label");
    return Step::kStop;
  }
  for (std::size_t i = 0; i < frame.parsed.size(); ++i) {
    const BatchLine& line = frame.parsed[i];
    if (line.kind == LineKind::kLabel && line.conditions.empty() &&
        EqualsIgnoringCase(line.text, target)) {
      frame.next = i + 1;
      return Step::kGoOn;
    }
  }
  if (EqualsIgnoringCase(target, "eof")) {  // the end of the file, unless a label says else
    frame.next = frame.parsed.size();
    return Step::kGoOn;
  }
  ReportAt(session, frame, index, "label not found: " + target);
  return Step::kStop;
}

void Echo(BatchSession& session, const Frame& frame, const BatchLine& line) {
  std::string text = Plain(frame, line.text);
  if (line.target.empty()) {
    WriteText(session.out, text);
    return;
  }
  // Blanks before the '>' are not part of the text, also when a parameter there was empty.
  while (!text.empty() && IsBlank(text.back())) text.pop_back();
  std::string name = Unquote(Plain(frame, line.target));
  if (name.empty()) {
    Report(session, "echo redirection needs a file name");
    session.errorLevel = 1;
    return;
  }
  std::FILE* file = std::fopen(ResolvePath(session.cwd, name).c_str(), line.append ? "ab" : "wb");
  bool written = file != nullptr;
  if (file) {
    WriteText(file, text);
    written = std::fclose(file) == 0;
  }
  if (!written) {
    Report(session, "cannot write " + name + ": " + std::strerror(errno));
    session.errorLevel = 1;
  }
}

void Delete(BatchSession& session, const Frame& frame, const std::string& names) {
  for (const std::string& word : SplitWords(Plain(frame, names))) {
    std::string name = Unquote(word);
    if (const int error = lumvex::RemoveFile(ResolvePath(session.cwd, name)); error != 0) {
      Report(session, "cannot delete " + name + ": " + std::strerror(error));
      session.errorLevel = 1;
    }
  }
}

void ChangeFolder(BatchSession& session, const Frame& frame, const std::string& folder) {
  std::string name = Unquote(TrimBlanks(Plain(frame, folder)));
  if (name.empty()) {
    WriteText(session.out, session.cwd);
    return;
  }
  int error = 0;
  std::optional<std::string> real = lumvex::AbsolutePath(ResolvePath(session.cwd, name), error);
  if (!real || !lumvex::IsFolder(*real)) {
    if (real) error = ENOTDIR;
    Report(session, "cannot change to folder " + name + ": " + std::strerror(error));
    session.errorLevel = 1;
    return;
  }
  session.cwd = std::move(*real);
}

// The error level a program left, or the reason it could not start; a program that Ctrl+C
// ended ends the run.
Step Finish(BatchSession& session, const Frame& frame, std::size_t index,
            const std::string& command, const ShellOutcome& outcome) {
  if (!outcome.started) {
    if (outcome.startError == E2BIG) {
      ReportAt(session, frame, index,
               "the command is too long to start (" + std::to_string(command.size()) +
                   " bytes): " + outcome.error);
    } else {
      ReportAt(session, frame, index, "cannot run the command: " + outcome.error);
    }
    session.errorLevel = 1;
    return Step::kGoOn;
  }
  session.errorLevel = outcome.errorLevel;
  return outcome.interrupted ? Step::kInterrupted : Step::kGoOn;
}

// A line that starts a batch file by name (or by "call"), or else an external command line.
Step StartCommand(BatchSession& session, std::vector<Frame>& frames, std::size_t index,
                  const std::string& text, bool isCall) {
  Frame& frame = frames.back();
  std::vector<std::string> words = SplitWords(Plain(frame, text));
  if (!words.empty()) {
    if (std::optional<std::string> path = FindBatchByName(session.cwd, Unquote(words.front()))) {
      if (isCall && frames.size() >= kMaxCallDepth) {
        ReportAt(session, frame, index, "call nested too deeply");
        return Step::kStop;
      }
      words.resize(std::min(words.size(), kParameterCount));
      std::optional<Frame> next = LoadFrame(session, *path, std::move(words));
      if (!next) return Step::kStop;
      if (isCall) {
        frames.push_back(std::move(*next));
      } else {
        frames.back() = std::move(*next);  // takes over: nothing more of this file runs
      }
      session.peakDepth = std::max(session.peakDepth, frames.size());
      return Step::kGoOn;
    }
  }

  if (!words.empty()) {
    // A program that stands in the folder is taken from it as a batch file is; one from the
    // system's own folders on PATH is not the folder's.
    const std::optional<FoundProgram> program = FindProgram(session.cwd, Unquote(words.front()));
    if (program && program->inFolder) {
      if (const std::optional<lumvex::Distrust> distrust = lumvex::CheckTakenFile(program->path)) {
        ReportAt(session, frame, index, lumvex::DistrustText(*distrust) + "; it was not run.");
        return Step::kStop;
      }
    }
  }

  std::string command = SubstituteParameters(text, frame.params, ParameterQuoting::kShellWord);
  if (TrimBlanks(command).empty()) return Step::kGoOn;  // nothing to run: the level stays
  std::fflush(nullptr);  // what was echoed so far comes before the command's own output
  ChildSetup setup{session.cwd, session.runLockFd, session.terminal};
  return Finish(session, frame, index, command, RunCommandLine(command, setup));
}

// The name of item n as data file 1 in folder holds it; empty when the file cannot tell. Only
// a regular file of the user's own is opened: a FIFO or a device in its place would hold up
// the end of an interrupted chain until a second Ctrl+C.
std::string ItemName(const std::string& folder, int n) {
  const std::string path = folder + "/" + lumvex::kDataFile1;
  if (!lumvex::IsRegularFile(path)) return std::string();
  if (lumvex::CheckRunFolder(folder, {lumvex::kDataFile1})) return std::string();
  std::string bytes;
  if (lumvex::ReadWholeFile(path, bytes) != lumvex::FileError::kOk) return std::string();
  return lumvex::ItemNameInDataFile1(bytes, n);
}

// Ctrl+C ended the item's command, and with it the chain: lumvex does not come back to record
// it, so the history gets it from here.
void RecordInterruptedItem(const BatchSession& session, const Frame& frame) {
  lumvex::AppendHistoryLine(
      lumvex::SystemFileSteps(), frame.folder,
      lumvex::HistoryLine(lumvex::ReadLocalClock(),
                          lumvex::ItemHistoryEvent(frame.item, ItemName(frame.folder, frame.item),
                                                   lumvex::kInterruptedOutcome)),
      session.runLockFd >= 0);
}

// The item's command of a hand-off file: exactly what /bin/sh -c makes of it, and no lock
// descriptor, so that nothing it leaves running holds up the next run.
Step RunItemCommand(BatchSession& session, const Frame& frame, std::size_t index) {
  const std::string& command = frame.lines[index];
  std::fflush(nullptr);
  if (command.find('\0') != std::string::npos) {
    ReportAt(session, frame, index, "the command holds a NUL byte and cannot be started");
    session.errorLevel = 1;
    return Step::kGoOn;
  }
  ChildSetup setup{session.cwd, -1, session.terminal};
  const Step step = Finish(session, frame, index, command, RunShellCommand(command, setup));
  if (step == Step::kInterrupted) RecordInterruptedItem(session, frame);
  return step;
}

Step RunLine(BatchSession& session, std::vector<Frame>& frames, std::size_t index) {
  Frame& frame = frames.back();
  if (frame.handOff && index == lumvex::kItemCommandIndex)
    return RunItemCommand(session, frame, index);
  const BatchLine& line = frame.parsed[index];
  if (session.echoOn && !line.silent && line.kind != LineKind::kEmpty &&
      line.kind != LineKind::kLabel) {
    std::string_view raw = frame.lines[index];
    std::fputs(session.cwd.c_str(), session.out);
    std::fputc('>', session.out);
    WriteText(session.out, Plain(frame, TrimBlanks(raw)));
  }
  if (line.kind == LineKind::kInvalid) {
    ReportAt(session, frame, index, line.text);
    return Step::kStop;
  }
  for (const Condition& cond : line.conditions) {
    std::optional<bool> holds = ConditionHolds(session, frame, cond);
    if (!holds) {
      ReportAt(session, frame, index, "errorlevel needs a number");
      return Step::kStop;
    }
    if (!*holds) return Step::kGoOn;
  }

  switch (line.kind) {
    case LineKind::kEmpty:
    case LineKind::kLabel:
    case LineKind::kRem:
    case LineKind::kInvalid:
      break;
    case LineKind::kEchoOn:
      session.echoOn = true;
      break;
    case LineKind::kEchoOff:
      session.echoOn = false;
      break;
    case LineKind::kEchoStatus:
      WriteText(session.out, session.echoOn ? "ECHO is on." : "ECHO is off.");
      break;
    case LineKind::kEchoText:
      Echo(session, frame, line);
      break;
    case LineKind::kGoto:
      return Goto(session, frame, index, line.text);
    case LineKind::kDel:
      Delete(session, frame, line.text);
      break;
    case LineKind::kCd:
      ChangeFolder(session, frame, line.text);
      break;
    case LineKind::kCall:
    case LineKind::kCommand: {
      // The frame holding line may be replaced; the text must outlive it.
      std::string text = line.text;
      return StartCommand(session, frames, index, text, line.kind == LineKind::kCall);
    }
  }
  return Step::kGoOn;
}

}  // namespace

bool RunFolderTrusted(BatchSession& session) {
  if (const std::optional<lumvex::Distrust> distrust = lumvex::CheckRunFolder(session.cwd, {})) {
    Report(session, lumvex::DistrustText(*distrust) + "; nothing was run.");
    return false;
  }
  return true;
}

BatchResult RunBatch(BatchSession& session, const std::string& name,
                     const std::vector<std::string>& args) {
  BatchResult result;
  result.exitStatus = lumvex::kExitBadRequest;
  std::optional<std::string> path = FindBatchFile(session.cwd, name);
  if (!path) {
    Report(session, "batch file not found: " + name);
    return result;
  }
  std::vector<std::string> params{name};
  for (std::size_t i = 0; i < args.size() && params.size() < kParameterCount; ++i) {
    params.push_back(args[i]);
  }
  std::optional<Frame> first = LoadFrame(session, *path, std::move(params));
  if (!first) return result;

  std::vector<Frame> frames;
  frames.push_back(std::move(*first));
  session.peakDepth = std::max<std::size_t>(session.peakDepth, 1);
  while (!frames.empty()) {
    Frame& frame = frames.back();
    if (frame.next >= frame.parsed.size()) {
      frames.pop_back();
      continue;
    }
    std::size_t index = frame.next++;
    Step step = RunLine(session, frames, index);
    if (step == Step::kInterrupted) {
      result.end = BatchEnd::kInterrupted;
      result.exitStatus = 128 + SIGINT;
    }
    if (step != Step::kGoOn) {
      std::fflush(session.out);
      return result;
    }
  }
  std::fflush(session.out);
  result.end = BatchEnd::kFinished;
  result.exitStatus = std::clamp(session.errorLevel, 0, 255);
  return result;
}

}  // namespace lxcmd
