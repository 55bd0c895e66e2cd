// One line of a batch file taken apart: its kind, its "if" conditions and its operands.
// Parsing is pure and takes any bytes; parameters (%0-%9) stay in place until the line runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lxcmd {

enum class LineKind {
  kEmpty,       // nothing but blanks (and "@")
  kLabel,       // ":name"; text is the name
  kRem,         // "rem ..."; text is the remark
  kEchoOn,      // "echo on"
  kEchoOff,     // "echo off"
  kEchoStatus,  // "echo" alone: shows whether echo is on
  kEchoText,    // "echo TEXT" or "echo.TEXT"; text, and target when redirected
  kGoto,        // "goto label"; text is the label without a leading ':'
  kDel,         // "del" / "erase"; text is the file names
  kCd,          // "cd" / "chdir"; text is the folder, empty to show the current one
  kCall,        // "call ..."; text is the batch file (or command) and its arguments
  kCommand,     // anything else: a batch file started by name, or an external command line
  kInvalid,     // cannot run; text says why
};

enum class ConditionKind {
  kErrorLevel,  // operand is the level: holds when the last error level is that or more
  kExist,       // operand is a file name
  kEqual,       // operand == other, compared as text
};

struct Condition {
  ConditionKind kind = ConditionKind::kErrorLevel;
  bool negate = false;
  std::string operand;
  std::string other;
};

struct BatchLine {
  LineKind kind = LineKind::kEmpty;
  bool silent = false;                // "@" in front: never echoed
  std::vector<Condition> conditions;  // "if" tests in order; the step runs when all hold
  std::string text;
  std::string target;   // kEchoText written to this file instead of the screen, when not empty
  bool append = false;  // ">>" rather than ">"
};

BatchLine ParseLine(std::string_view line);

}  // namespace lxcmd
