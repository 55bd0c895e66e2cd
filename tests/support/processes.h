// What /proc tells the suites about the processes a run leaves: name, state, parent, group.
#pragma once

#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace lumvex::testing {

struct ProcessStat {
  pid_t pid = 0;
  std::string name;  // the command name, without its parentheses
  char state = 0;    // 'R' running, 'S' sleeping, 'T' stopped, 'Z' a zombie, ...
  long ppid = 0;
  long pgrp = 0;
};

// A process's stat file read; nothing once the process is gone.
inline std::optional<ProcessStat> ReadProcessStat(const std::filesystem::path& statFile) {
  std::ifstream in(statFile);
  std::string text;
  if (!std::getline(in, text)) return std::nullopt;
  // pid (name) state ppid pgrp ...; the name may itself hold blanks and parentheses.
  const size_t open = text.find('('), close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) {
    return std::nullopt;
  }
  ProcessStat process;
  process.pid = static_cast<pid_t>(std::atol(text.c_str()));
  process.name = text.substr(open + 1, close - open - 1);
  std::istringstream rest(text.substr(close + 1));
  rest >> process.state >> process.ppid >> process.pgrp;
  return process;
}

inline std::optional<ProcessStat> ProcessStatOf(pid_t pid) {
  return ReadProcessStat("/proc/" + std::to_string(pid) + "/stat");
}

// Every process on the machine that is not a zombie.
inline std::vector<ProcessStat> LiveProcesses() {
  std::vector<ProcessStat> live;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::optional<ProcessStat> process = ReadProcessStat(entry.path() / "stat");
    if (process && process->state != 'Z') live.push_back(*process);
  }
  return live;
}

}  // namespace lumvex::testing
