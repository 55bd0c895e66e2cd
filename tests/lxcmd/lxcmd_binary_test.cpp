// Tests that run the lxcmd program itself: the six-line hand-off file, the shipped launcher
// through a whole run pass, exit statuses, messages, SIGINT while a command runs, the run lock
// and what each program gets of it, plain lines started without a shell, --help and --version.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_lock_file.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kTryHelp = "Try 'lxcmd --help' for more information.\n";

// The hand-off file for item n, byte for byte as Lumvex writes it.
std::string HandOffFile(const std::string& command, int n) {
  std::string number = std::to_string(n);
  return "@echo off\r\n" + command + "\r\nif errorlevel=1 goto bad\r\nlx.bat +++" + number +
         "\r\n:bad\r\nlx.bat e+++" + number + "\r\n";
}

class LxcmdProgram : public ::testing::Test {
 public:
  void SetUp() override {
    char name[] = "/tmp/lxcmd_prog.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
  }
  void TearDown() override { fs::remove_all(folder_); }

  void Write(const std::string& name, const std::string& text) {
    std::ofstream(folder_ + "/" + name, std::ios::binary) << text;
  }
  void WriteScript(const std::string& name, const std::string& text) {
    Write(name, text);
    fs::permissions(folder_ + "/" + name, fs::perms::owner_all);
  }
  // Holds the folder's run lock as another run would, through a descriptor of its own; -1 when
  // it cannot.
  int LockAsAnotherRun() const {
    const int fd = lumvex::testing::OpenRunLockFile(folder_);
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  }
  std::string Read(const std::string& path) const {
    std::ifstream in(path.front() == '/' ? path : folder_ + "/" + path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool Exists(const std::string& name) const { return fs::exists(folder_ + "/" + name); }

  // Runs lxcmd in the folder with the given argument text; returns its exit status and keeps
  // its output for Out() and Err().
  int Run(const std::string& args, const std::string& environment = "") {
    std::string command = "cd '" + folder_ + "' && " + environment + " '" LXCMD_BINARY "' " + args +
                          " >'" + folder_ + ".out' 2>'" + folder_ + ".err' </dev/null";
    int status = std::system(command.c_str());
    out_ = Read(folder_ + ".out");
    err_ = Read(folder_ + ".err");
    fs::remove(folder_ + ".out");
    fs::remove(folder_ + ".err");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string folder_;
  std::string out_;
  std::string err_;
};

struct HandOffCase {
  std::string command;
  int item;
  std::string reported;
  int level;
};

// Given the exact hand-off file and a launcher that records its argument, we should start the
// launcher once with "+++n" after success or "e+++n" after an error level of 1 or more.
TEST_F(LxcmdProgram, HandOffFileStartsTheLauncherWithTheOutcome) {
  const std::vector<HandOffCase> cases = {
      {"true", 3, "+++3", 0},
      {"false", 3, "e+++3", 1},
      {"exit 5", 7, "e+++7", 5},
      {"kill -TERM $$", 1, "e+++1", 143},
      {"true", 10, "+++10", 0},
      {"sh -c 'exit 2'", 10, "e+++10", 2},
      {"no_such_command_xyz", 2, "e+++2", 127},
  };
  Write("lx.bat", "@echo off\r\necho %1>>record.txt\r\n");
  for (const HandOffCase& c : cases) {
    SCOPED_TRACE(c.command);
    fs::remove(folder_ + "/record.txt");
    Write("lxshell.bat", HandOffFile(c.command, c.item));
    EXPECT_EQ(Run("lxshell.bat"), c.level);
    EXPECT_EQ(Read("record.txt"), c.reported + "\n");
    EXPECT_EQ(out_, "");
  }
}

// Given the shipped launcher and a stand-in lumvex on PATH that hands off three items, we
// should run the whole pass in one lxcmd process, with a fresh lumvex for every start, and
// never run a hand-off file left from an earlier start.
TEST_F(LxcmdProgram, LauncherRunsAWholePass) {
  fs::path launcher = fs::path(__FILE__).parent_path().parent_path().parent_path() / "dist/lx.bat";
  std::string text = Read(launcher.string());
  ASSERT_FALSE(text.empty()) << launcher;
  for (std::size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', i + 1)) {
    ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "launcher lines must end in CR LF";
  }
  Write("lx.bat", text);
  Write("lxshell.bat", "@echo stale>>stale.txt\r\n");

  fs::create_directory(folder_ + "/bin");
  Write("bin/lumvex",
        "#!/bin/sh\n"
        "echo \"[$*]\" >> calls.txt\n"
        "handoff() { printf '@echo off\\r\\n%s\\r\\nif errorlevel=1 goto bad\\r\\n"
        "lx.bat +++%s\\r\\n:bad\\r\\nlx.bat e+++%s\\r\\n' \"$1\" \"$2\" \"$2\" > lxshell.bat; }\n"
        "case \"$*\" in\n"
        "  '') handoff \"printf '%s\\\\n' \\$PPID >> pids\" 1 ;;\n"
        "  +++1) handoff \"printf '%s\\\\n' \\$PPID >> pids; false\" 2 ;;\n"
        "  e+++2) handoff '' 3 ;;\n"
        "esac\n"
        "exit 0\n");
  fs::permissions(folder_ + "/bin/lumvex", fs::perms::owner_all);

  EXPECT_EQ(Run("lx.bat", "PATH='" + folder_ + "/bin':\"$PATH\""), 0) << err_;
  EXPECT_EQ(Read("calls.txt"), "[]\n[+++1]\n[e+++2]\n[+++3]\n");
  EXPECT_FALSE(Exists("stale.txt"));
  std::string pids = Read("pids");
  std::istringstream lines(pids);
  std::set<std::string> distinct;
  for (std::string pid; std::getline(lines, pid);) distinct.insert(pid);
  EXPECT_EQ(distinct.size(), 1u) << pids;
  EXPECT_EQ(out_, "");
  EXPECT_EQ(err_, "");
}

// Given five hundred files starting one another by name, we should run them in one process.
TEST_F(LxcmdProgram, LongChainStaysInOneProcess) {
  const int count = 500;
  for (int i = 0; i < count; ++i) {
    std::string text = "@echo off\r\n";
    if (i == 0 || i == count - 1) text += "printf '%%s\\n' $PPID >>pids\r\n";
    if (i + 1 < count) text += "c" + std::to_string(i + 1) + "\r\necho back>>log\r\n";
    Write("c" + std::to_string(i) + ".bat", text);
  }
  EXPECT_EQ(Run("c0.bat"), 0) << err_;
  std::istringstream lines(Read("pids"));
  std::string first, last;
  ASSERT_TRUE(std::getline(lines, first));
  ASSERT_TRUE(std::getline(lines, last));
  EXPECT_EQ(first, last);
  EXPECT_FALSE(Exists("log"));
}

// Given lxcmd's own failures, we should see a "lxcmd: " message and a non-zero status.
TEST_F(LxcmdProgram, FailuresGiveAMessageAndNonZeroStatus) {
  EXPECT_EQ(Run(""), 2);
  EXPECT_EQ(err_, "lxcmd: missing batch file operand\n" + std::string(kTryHelp));

  EXPECT_NE(Run("missing.bat"), 0);
  EXPECT_EQ(err_, "lxcmd: batch file not found: missing.bat\n");

  Write("t.bat", "@echo off\r\nexit 0\r\ngoto nowhere\r\n");
  EXPECT_NE(Run("t.bat"), 0);
  EXPECT_EQ(err_, "lxcmd: t.bat:3: label not found: nowhere\n");

  Write("u.bat", "@echo off\r\nexit 0\r\nif errorlevel goto x\r\n");
  EXPECT_NE(Run("u.bat"), 0);
  EXPECT_EQ(err_.rfind("lxcmd: u.bat:3: ", 0), 0u) << err_;
}

// Given a last error level and arguments, we should exit with that level and see the
// arguments as %1 onwards; a file name may be given in another case or without ".bat".
TEST_F(LxcmdProgram, ExitStatusIsTheLastErrorLevel) {
  Write("Exit.BAT", "@echo off\r\nsh -c 'exit %1'\r\n");
  EXPECT_EQ(Run("exit.bat 5"), 5);
  EXPECT_EQ(Run("EXIT 0"), 0);
  EXPECT_EQ(Run("exit 255"), 255);
}

// Given SIGINT or SIGQUIT reaching lxcmd alone while a command runs, or a command dying of a
// SIGINT that lxcmd never got, we should go on with the next line, as a shell script does; the
// command itself gets the default handling and is stopped by it. (Ctrl+C, which reaches both,
// ends the run: see the end-to-end tests.)
TEST_F(LxcmdProgram, InterruptOfOnlyOneSideGoesOnWithTheNextLine) {
  Write("t.bat",
        "@echo off\r\nkill -INT $PPID\r\nkill -QUIT $PPID\r\necho survived>survived\r\n"
        "kill -INT $$\r\n");
  EXPECT_EQ(Run("t.bat"), 128 + 2);
  EXPECT_TRUE(Exists("survived"));
}

// Given Ctrl+C (SIGINT to lxcmd and to the item's command) ending an item's command, we should
// see the chain end there, killed by SIGINT, and the history record the item as interrupted
// under its name from lumvex.d1, its control characters escaped.
TEST_F(LxcmdProgram, InterruptedItemIsRecordedAndEndsTheChain) {
  Write("lx.bat", "@echo off\r\necho %1>>record.txt\r\n");
  Write("lumvex.d1",
        "\"01-01-1992\",0,0,14400\r\n\"One\",\"H\",\"D\"\r\n\"Two, \x1b[1mbold\",\"H\",\"R\"\r\n");
  Write("lumvex.log", "earlier line\n");
  Write("lxshell.bat", HandOffFile("kill -INT $PPID; kill -INT $$", 2));
  const int status = Run("lxshell.bat");
  EXPECT_TRUE(status == 128 + SIGINT || status == -1) << status;
  EXPECT_FALSE(Exists("record.txt")) << "the launcher ran after the interrupt";
  const std::string log = Read("lumvex.log");
  const std::string line = " item 2 \"Two, \\x1b[1mbold\": interrupted\n";
  ASSERT_EQ(log.size(), 13 + 19 + line.size()) << log;
  EXPECT_EQ(log.substr(0, 13), "earlier line\n");
  EXPECT_EQ(log.substr(log.size() - line.size()), line) << log;
  EXPECT_EQ(log[13 + 4], '-') << log;  // a date and time in front
}

// Given echo on, we should show each line before its command's own output, in order.
TEST_F(LxcmdProgram, EchoedLinesComeBeforeTheCommandOutput) {
  Write("t.bat", "echo one\r\nprintf 'two\\n'\r\n@echo three\r\n");
  EXPECT_EQ(Run("t.bat"), 0);
  std::string prompt = fs::canonical(folder_).string() + ">";
  EXPECT_EQ(out_, prompt + "echo one\none\n" + prompt + "printf 'two\\n'\ntwo\nthree\n");
}

// Given --help or --version among the options, we should print the usage or the version on
// stdout and exit 0, without looking for a batch file of that name.
TEST_F(LxcmdProgram, HelpAndVersion) {
  for (const char* help : {"--help", "--if-free --help", "--help x.bat"}) {
    EXPECT_EQ(Run(help), 0) << help;
    EXPECT_EQ(out_.rfind("Usage: lxcmd [--if-free] FILE[.bat] [ARGUMENTS...]\n", 0), 0u) << out_;
    EXPECT_NE(out_.find("lx.bat"), std::string::npos);
    EXPECT_NE(out_.find("--start-up=KIND"), std::string::npos);
    EXPECT_EQ(err_, "");
  }
  EXPECT_EQ(Run("--version"), 0);
  EXPECT_EQ(out_, "lxcmd (Lumvex) 1.0.0\n");
  EXPECT_EQ(err_, "");
}

// Given a start it had to stop and one refused by another run's lock, we should find in
// --help the very statuses those starts ended with.
TEST_F(LxcmdProgram, HelpNamesTheStatusesItEndsWith) {
  const std::string stopped = std::to_string(Run("no-such-file.bat"));
  Write("lx.bat", "@echo off\r\n");
  const int held = LockAsAnotherRun();
  ASSERT_GE(held, 0);
  const std::string goingOn = std::to_string(Run("lx.bat"));
  close(held);
  EXPECT_NE(stopped, goingOn);

  ASSERT_EQ(Run("--help"), 0);
  EXPECT_NE(
      out_.find("end at once with\n                     status " + goingOn + ", printing nothing"),
      std::string::npos)
      << out_;
  EXPECT_NE(out_.find("the last error level; " + stopped +
                      " when lxcmd had to stop or its command line is wrong;\n" + goingOn +
                      " when a run is already going on"),
            std::string::npos)
      << out_;
}

// Given a command line lxcmd cannot take, we should see one GNU-style line and the hint on
// stderr, status 2, and nothing run or written; a batch file's own arguments are never options.
TEST_F(LxcmdProgram, UsageErrorsAreOneLineAndTheHint) {
  const struct {
    const char* args;
    const char* line;
  } cases[] = {
      {"--bogus", "unrecognized option '--bogus'"},
      {"--bogus lx.bat", "unrecognized option '--bogus'"},
      {"-x lx.bat", "invalid option -- 'x'"},
      {"--help=yes", "option '--help' doesn't allow an argument"},
      {"--if-free=1 lx.bat", "option '--if-free' doesn't allow an argument"},
      {"--start-up", "option '--start-up' requires an argument"},
      {"--start-up=desk .", "invalid argument 'desk' for '--start-up' (valid: 'login', 'tab')"},
      {"--start-up login", "missing folder operand after '--start-up'"},
      {"--start-up=tab . lx.bat", "extra operand 'lx.bat'"},
  };
  Write("lx.bat", "@echo off\r\necho ran %1>>ran.txt\r\n");
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.args), 2) << c.args;
    EXPECT_EQ(err_, "lxcmd: " + std::string(c.line) + "\n" + kTryHelp) << c.args;
    EXPECT_EQ(out_, "") << c.args;
    EXPECT_FALSE(Exists("ran.txt")) << c.args;
  }
  // After the batch file's name, and after "--", everything is the file's own.
  EXPECT_EQ(Run("lx.bat --bogus"), 0) << err_;
  EXPECT_EQ(Read("ran.txt"), "ran --bogus\n");
  EXPECT_EQ(Run("-- --bogus"), 2);
  EXPECT_EQ(err_, "lxcmd: batch file not found: --bogus\n");
}

// Given an item's command longer than a program can be started with, or holding a NUL byte (a
// hand-edited data file), we should name the item's line, take error level 1 and go on with the
// hand-off file.
TEST_F(LxcmdProgram, CommandTooLongToStartFailsTheItemAndGoesOn) {
  Write("lx.bat", "@echo off\r\necho %1>>record.txt\r\n");
  // A batch file stays under the 64 KiB that lxcmd reads, so an 80 KB variable that lxcmd hands
  // on fills the rest of the 128 KiB that a program's arguments and environment may take.
  Write("lxshell.bat", HandOffFile("echo " + std::string(60000, 'x'), 4));
  EXPECT_EQ(Run("lxshell.bat", "BIG=$(printf '%080000d' 0) prlimit --stack=262144 --"), 1);
  EXPECT_EQ(Read("record.txt"), "e+++4\n");
  EXPECT_EQ(err_.rfind("lxcmd: lxshell.bat:2: the command is too long to start (60005 bytes)", 0),
            0u)
      << err_.substr(0, 200);
  EXPECT_EQ(out_, "");

  // A NUL byte cannot be handed to the shell at all: the same failure.
  fs::remove(folder_ + "/record.txt");
  Write("lxshell.bat", HandOffFile(std::string("echo a\0b", 8), 2));
  EXPECT_EQ(Run("lxshell.bat"), 1);
  EXPECT_EQ(Read("record.txt"), "e+++2\n");
  EXPECT_EQ(err_, "lxcmd: lxshell.bat:2: the command holds a NUL byte and cannot be started\n");
}

// Given a folder locked by another run, we should print the one refusal line, run nothing, exit
// 75, and note the refusal in lumvex.log only in a Lumvex run folder (one with a lumvex.d1).
TEST_F(LxcmdProgram, SecondRunInTheFolderIsRefused) {
  Write("lx.bat", "@echo off\r\necho ran>>ran.txt\r\n");
  const int held = LockAsAnotherRun();
  ASSERT_GE(held, 0);

  EXPECT_EQ(Run("lx.bat"), 75);
  EXPECT_EQ(err_, "lxcmd: a run is already going on in this folder; nothing was run.\n");
  EXPECT_EQ(out_, "");
  EXPECT_FALSE(Exists("ran.txt"));
  EXPECT_FALSE(Exists("lumvex.log")) << "not a run folder";

  Write("lumvex.d1", "data");
  Write("lumvex.log", "earlier line\n");
  EXPECT_EQ(Run("lx.bat"), 75);
  EXPECT_EQ(Run("lx.bat"), 75);
  EXPECT_FALSE(Exists("ran.txt"));
  EXPECT_EQ(Read("lumvex.d1"), "data");
  const std::string log = Read("lumvex.log");
  const std::string line = " start refused: a run is already going on in this folder\n";
  std::istringstream lines(log);
  std::vector<std::string> entries;
  for (std::string entry; std::getline(lines, entry);) entries.push_back(entry + "\n");
  ASSERT_EQ(entries.size(), 3u) << log;
  EXPECT_EQ(entries[0], "earlier line\n");
  for (int i : {1, 2}) {
    ASSERT_EQ(entries[i].size(), 19 + line.size()) << entries[i];
    EXPECT_EQ(entries[i].substr(19), line);
    for (std::size_t c : {4u, 7u}) EXPECT_EQ(entries[i][c], '-');
    EXPECT_EQ(entries[i][10], ' ');
    for (std::size_t c : {13u, 16u}) EXPECT_EQ(entries[i][c], ':');
  }

  close(held);  // the other run ends: the next start runs
  EXPECT_EQ(Run("lx.bat"), 0) << err_;
  EXPECT_EQ(Read("ran.txt"), "ran\n");
}

// Given --if-free and a folder locked by another run, we should end at once with 75, saying
// nothing and writing nothing to lumvex.log; once the folder is free, run as without it, with
// the file's own arguments.
TEST_F(LxcmdProgram, IfFreeStaysSilentWhileAnotherRunGoesOn) {
  Write("lx.bat", "@echo off\r\necho ran %1 %2>>ran.txt\r\n");
  Write("lumvex.d1", "data");
  Write("lumvex.log", "earlier line\n");
  const int held = LockAsAnotherRun();
  ASSERT_GE(held, 0);

  EXPECT_EQ(Run("--if-free lx.bat /3"), 75);
  EXPECT_EQ(out_, "");
  EXPECT_EQ(err_, "");
  EXPECT_FALSE(Exists("ran.txt"));
  EXPECT_EQ(Read("lumvex.log"), "earlier line\n");

  close(held);
  EXPECT_EQ(Run("--if-free lx.bat /3 x"), 0) << err_;
  EXPECT_EQ(Read("ran.txt"), "ran /3 x\n");
  EXPECT_EQ(Run("--if-free"), 2);
  EXPECT_EQ(err_, "lxcmd: missing batch file operand\n" + std::string(kTryHelp));
}

// Given a launcher that starts programs for its own lines (lumvex plainly and through the
// shell, another program plainly and through the shell, a nested lxcmd) and a hand-off file,
// we should hand the lock only to the lines that start lumvex: an inheritable descriptor of the
// folder named by LUMVEX_RUN_LOCK_FD. Every other program gets no descriptor of the folder and
// no variable, even when lxcmd was given one, so a nested lxcmd of any line but lumvex's, or of
// the item's command, is refused.
TEST_F(LxcmdProgram, LockGoesOnlyToTheLinesThatStartLumvex) {
  const std::string probe =
      "#!/bin/sh\n"
      "n=0\n"
      "for f in /proc/$$/fd/*; do [ \"$(readlink $f)\" = \"$PWD/.lumvex.lock\" ] && n=$((n+1)); "
      "done\n"
      "v=${LUMVEX_RUN_LOCK_FD-unset}\n"
      "t=none\n"
      "[ \"$v\" != unset ] && t=$(readlink /proc/$$/fd/$v)\n"
      "[ \"$t\" = \"$PWD/.lumvex.lock\" ] && t=lockfile\n"
      "echo \"$1 fds=$n var=$t\" >> probe.txt\n";
  WriteScript("probe", probe);
  fs::create_directories(folder_ + "/bin");
  WriteScript("bin/lumvex", probe);
  Write("inner.bat", "@echo off\r\n./probe %1\r\n");
  Write("lx.bat",
        "@echo off\r\nif not \"%1\"==\"\" goto :eof\r\nlumvex lumvex\r\nlumvex shell; true\r\n"
        "./probe plain\r\n./probe other; true\r\n'" LXCMD_BINARY
        "' inner.bat nested\r\n"
        "lxshell.bat\r\n");
  Write("lxshell.bat",
        HandOffFile("./probe item; '" LXCMD_BINARY "' inner.bat refused; echo $? > status", 1));
  // An lxcmd of an outer run would hand its lock down this way; other programs must not see it.
  EXPECT_EQ(Run("lx.bat", "PATH=\"$PWD/bin:$PATH\" LUMVEX_RUN_LOCK_FD=0"), 0) << err_;
  EXPECT_EQ(Read("probe.txt"),
            "lumvex fds=1 var=lockfile\nshell fds=1 var=lockfile\nplain fds=0 var=none\n"
            "other fds=0 var=none\nitem fds=0 var=none\n");
  EXPECT_EQ(Read("status"), "75\n");
  const std::string refused = "lxcmd: a run is already going on in this folder; nothing was run.\n";
  EXPECT_EQ(err_, refused + refused);
}

// Given a launcher line and an item's command that each leave a program running in the
// background, we should be able to start the next run at once: neither program holds the lock.
TEST_F(LxcmdProgram, ABackgroundProgramHoldsUpNoRun) {
  WriteScript("leave", "#!/bin/sh\nsleep 15 </dev/null >/dev/null 2>&1 &\necho $! >> pids\n");
  Write("lx.bat",
        "@echo off\r\nif not \"%1\"==\"\" goto :eof\r\n./leave\r\necho ran>>ran.txt\r\n"
        "lxshell.bat\r\n");
  Write("lxshell.bat", HandOffFile("sleep 15 </dev/null >/dev/null 2>&1 & echo $! >> pids", 1));
  const int first = Run("lx.bat");
  const int second = Run("lx.bat");
  std::istringstream pids(Read("pids"));
  int count = 0;
  for (pid_t pid; pids >> pid; ++count) kill(pid, SIGKILL);
  EXPECT_EQ(first, 0) << err_;
  EXPECT_EQ(second, 0) << err_;
  EXPECT_EQ(count, 4) << "two from each run";
  EXPECT_EQ(Read("ran.txt"), "ran\nran\n");
}

// Given plain lines (no shell syntax, no builtin first), we should start their program directly,
// with lxcmd as its parent; a line with shell syntax or a builtin still goes through /bin/sh, a
// script without "#!" still runs, and a missing program gets the shell's message and 127.
TEST_F(LxcmdProgram, PlainLinesStartWithoutAShell) {
  WriteScript("parent", "#!/bin/sh\necho \"$1 $(cat /proc/$PPID/comm)\" >> parents.txt\n");
  WriteScript("noshebang", "echo \"script $1\" >> parents.txt\n");
  Write("t.bat",
        "@echo off\r\n./parent %1\r\n./parent shell;\r\ncommand ./parent builtin\r\n"
        "./noshebang %1\r\nno_such_program_xyz %1\r\n");
  EXPECT_EQ(Run("t.bat direct"), 127);
  EXPECT_EQ(Read("parents.txt"), "direct lxcmd\nshell sh\nbuiltin sh\nscript direct\n");
  EXPECT_NE(err_.find("no_such_program_xyz: not found"), std::string::npos) << err_;
}

// Given a folder whose path is longer than most, we should run its batch file there and show the
// whole path for "cd" alone.
TEST_F(LxcmdProgram, RunsInAFolderWithALongPath) {
  std::string deep = folder_;
  for (int i = 0; i < 5; ++i) deep += "/" + std::string(200, static_cast<char>('a' + i));
  fs::create_directories(deep);
  const std::string relative = deep.substr(folder_.size() + 1);
  Write(relative + "/t.bat", "@echo off\r\ncd\r\n");
  const std::string outer = folder_;
  folder_ = deep;
  const int status = Run("t.bat");
  folder_ = outer;
  EXPECT_EQ(status, 0) << err_;
  EXPECT_EQ(out_, deep + "\n");
}

}  // namespace

// Given a PATH whose first folder holds a file of the program's name that may not be run, and
// an empty entry (the current folder), we should find the program as the shell does: the later
// folder's program and the one in the current folder are started directly by lxcmd.
TEST_F(LxcmdProgram, PlainLinesFindTheirProgramAsTheShellDoes) {
  fs::create_directories(folder_ + "/a");
  fs::create_directories(folder_ + "/b");
  const std::string probe = "#!/bin/sh\necho \"$0 $(cat /proc/$PPID/comm)\" >> found.txt\n";
  Write("a/tool", probe);  // not executable
  WriteScript("b/tool", probe);
  WriteScript("here", probe);
  Write("t.bat", "@echo off\r\ntool\r\nhere\r\n");
  EXPECT_EQ(Run("t.bat", "PATH='" + folder_ + "/a:" + folder_ + "/b::/usr/bin:/bin'"), 0) << err_;
  EXPECT_EQ(Read("found.txt"), folder_ + "/b/tool lxcmd\nhere lxcmd\n");
}

// Given a run folder others can write, or a batch file or a program of the folder that another
// user owns or that a shared group can write, we should run none of it: one line naming the
// file and its fault, status 2, and nothing of the file run. The same program of the user's
// own runs.
TEST_F(LxcmdProgram, RunsNothingOfTheFolderThatIsNotTheUsersOwn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  constexpr uid_t kNobody = 65534;
  constexpr gid_t kNoGroup = 65534;
  const std::string mark = "#!/bin/sh\necho ran > ran.txt\n";
  struct Case {
    const char* what;
    std::string batch;  // the file run, t.bat
    std::function<void(LxcmdProgram&)> make;
    std::string environment;
    int status;
    std::string refusal;  // what the line ends with, empty for none
  } cases[] = {
      {"a sticky folder open to all", "@echo off\r\necho ran>ran.txt\r\n",
       [](LxcmdProgram& t) { chmod(t.folder_.c_str(), 01777); }, "", 2,
       " is writable by every user; nothing was run.\n"},
      {"a folder of another user", "@echo off\r\necho ran>ran.txt\r\n",
       [](LxcmdProgram& t) { ASSERT_EQ(chown(t.folder_.c_str(), kNobody, kNoGroup), 0); }, "", 2,
       " belongs to another user (nobody); nothing was run.\n"},
      {"the batch file of another user", "@echo off\r\necho ran>ran.txt\r\n",
       [](LxcmdProgram& t) { ASSERT_EQ(chown((t.folder_ + "/t.bat").c_str(), kNobody, 0), 0); }, "",
       2, "/t.bat belongs to another user (nobody); it was not run.\n"},
      {"another user's batch file in a program's place", "@echo off\r\nlumvex %1\r\n",
       [](LxcmdProgram& t) {
         t.Write("lumvex.bat", "@echo off\r\necho ran>ran.txt\r\n");
         ASSERT_EQ(chown((t.folder_ + "/lumvex.bat").c_str(), kNobody, kNoGroup), 0);
       },
       "", 2, "/lumvex.bat belongs to another user (nobody); it was not run.\n"},
      {"a hand-off file its shared group can write",
       "@echo off\r\nif exist lxshell.bat lxshell.bat\r\n",
       [](LxcmdProgram& t) {
         t.Write("lxshell.bat", HandOffFile("echo ran > ran.txt", 1));
         chmod((t.folder_ + "/lxshell.bat").c_str(), 0664);
         ASSERT_EQ(chown((t.folder_ + "/lxshell.bat").c_str(), 0, kNoGroup), 0);
       },
       "", 2, "/lxshell.bat is writable by its group (nogroup); it was not run.\n"},
      {"another user's program named by its path", "@echo off\r\n./prog\r\n",
       [&mark](LxcmdProgram& t) {
         t.WriteScript("prog", mark);
         chmod((t.folder_ + "/prog").c_str(), 0755);
         ASSERT_EQ(chown((t.folder_ + "/prog").c_str(), kNobody, kNoGroup), 0);
       },
       "", 2, "/prog belongs to another user (nobody); it was not run.\n"},
      {"another user's program found through PATH's empty entry", "@echo off\r\nprog\r\n",
       [&mark](LxcmdProgram& t) {
         t.WriteScript("prog", mark);
         chmod((t.folder_ + "/prog").c_str(), 0755);
         ASSERT_EQ(chown((t.folder_ + "/prog").c_str(), kNobody, kNoGroup), 0);
       },
       "PATH=:/usr/bin:/bin", 2, "/prog belongs to another user (nobody); it was not run.\n"},
      {"the user's own program found through PATH's empty entry", "@echo off\r\nprog\r\n",
       [&mark](LxcmdProgram& t) { t.WriteScript("prog", mark); }, "PATH=:/usr/bin:/bin", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Write("t.bat", c.batch);
    c.make(*this);
    EXPECT_EQ(Run("t.bat", c.environment), c.status) << err_;
    if (c.refusal.empty()) {
      EXPECT_EQ(err_, "");
      EXPECT_TRUE(Exists("ran.txt"));
    } else {
      EXPECT_EQ(err_.rfind("lxcmd: ", 0), 0u) << err_;
      EXPECT_TRUE(err_.ends_with(c.refusal)) << err_;
      EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
      EXPECT_FALSE(Exists("ran.txt"));
    }
    chmod(folder_.c_str(), 0700);
  }
}

// Given Ctrl+C ending an item's command while lumvex.d1 is a FIFO that nobody writes, we should
// see the chain end at once, killed by SIGINT, with the item recorded under no name: the FIFO is
// never opened to look for one.
TEST_F(LxcmdProgram, InterruptedItemWithAFifoForDataFile1EndsAtOnce) {
  ASSERT_EQ(mkfifo((folder_ + "/lumvex.d1").c_str(), 0600), 0);
  Write("lxshell.bat", HandOffFile("kill -INT $PPID; kill -INT $$", 3));
  const int status = Run("lxshell.bat", "timeout -s KILL 20");
  EXPECT_TRUE(status == 128 + SIGINT || status == -1) << status;
  const std::string log = Read("lumvex.log");
  EXPECT_TRUE(log.ends_with(" item 3 \"\": interrupted\n")) << log;
}
namespace {

// A run record stamped now, in a run day that begins at midnight.
std::string StampedNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::tm start{};
  start.tm_year = 92;
  start.tm_mday = 1;
  start.tm_isdst = -1;
  std::tm today = local;
  today.tm_hour = 12;  // both at noon: a DST change between them moves no day
  start.tm_hour = 12;
  const long days = std::lround(std::difftime(std::mktime(&today), std::mktime(&start)) / 86400);
  char date[16];
  std::strftime(date, sizeof date, "%m-%d-%Y", &local);
  return "\"" + std::string(date) + "\"," + std::to_string(days + 1) + "," +
         std::to_string(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) + ",0";
}

// A pair with one item: on a new run day (the record never stamped), or in today's run day.
std::string DataFile1(const std::string& record, const std::string& status) {
  std::string text = record + "\r\n\"Backup\",\"H\",\"" + status + "\"\r\n";
  for (int i = 1; i < 10; ++i) text += "\"\",\"\",\"\"\r\n";
  return text;
}
std::string DataFile2() {
  std::string text = "\"echo backup\"\r\n";
  for (int i = 1; i < 10; ++i) text += "\"\"\r\n";
  return text;
}

// Given lxcmd --start-up of each kind in a folder whose launcher only leaves a trace, we should
// see the launcher run on a new run day for both kinds, for open items only at a login outside
// tmux, nothing in a missing folder, and Ctrl+Z (SIGTSTP) ignored in what it starts.
TEST_F(LxcmdProgram, StartUpChecksThenRunsTheLauncherWithCtrlZIgnored) {
  Write("lx.bat", "@echo off\r\ngrep SigIgn /proc/$$/status>>ran.txt\r\n");
  Write("lumvex.d2", DataFile2());
  const std::string folder = "'" + folder_ + "'";
  struct Case {
    const char* what;
    std::string d1;
    std::string args;
    std::string environment;
    bool runs;
  } cases[] = {
      {"new run day, login", DataFile1("\"\",0,0,14400", "D"), "--start-up=login", "", true},
      {"new run day, tab", DataFile1("\"\",0,0,14400", "D"), "--start-up=tab", "", true},
      {"items open, login", DataFile1(StampedNow(), "N"), "--start-up=login", "", true},
      {"items open, login in tmux", DataFile1(StampedNow(), "N"), "--start-up=login",
       "TMUX=/tmp/tmux-0/default,1,0", false},
      {"items open, tab", DataFile1(StampedNow(), "N"), "--start-up=tab", "", false},
      {"all done, login", DataFile1(StampedNow(), "D"), "--start-up=login", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("lumvex.d1", c.d1);
    fs::remove(folder_ + "/ran.txt");
    // Whatever the test's own terminal is: only a case's own variable says tmux.
    EXPECT_EQ(Run(c.args + " " + folder, "env -u TMUX -u STY " + c.environment), 0) << err_;
    EXPECT_EQ(err_, "");
    if (!c.runs) {
      EXPECT_FALSE(Exists("ran.txt"));
      continue;
    }
    const std::string line = Read("ran.txt");
    ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
    const unsigned long long ignored = std::stoull(line.substr(7), nullptr, 16);
    EXPECT_NE(ignored & (1ull << (SIGTSTP - 1)), 0u) << line;
  }
  // The same launcher started plainly keeps Ctrl+Z.
  fs::remove(folder_ + "/ran.txt");
  EXPECT_EQ(Run("lx.bat"), 0) << err_;
  EXPECT_EQ(std::stoull(Read("ran.txt").substr(7), nullptr, 16) & (1ull << (SIGTSTP - 1)), 0u);
  // No run folder: nothing said, status 0.
  EXPECT_EQ(Run("--start-up=login '" + folder_ + "/missing'"), 0);
  EXPECT_EQ(err_, "");
  EXPECT_EQ(out_, "");
}

}  // namespace
