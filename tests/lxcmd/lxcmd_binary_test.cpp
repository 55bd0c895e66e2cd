// Tests that run the lxcmd program itself: the six-line hand-off file, the shipped launcher
// through a whole run pass, exit statuses, messages and Ctrl+C while a command runs.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The hand-off file for item n, byte for byte as Lumvex writes it.
std::string HandOffFile(const std::string& command, int n) {
  std::string number = std::to_string(n);
  return "@echo off\r\n" + command + "\r\nif errorlevel=1 goto bad\r\nlx.bat +++" + number +
         "\r\n:bad\r\nlx.bat e+++" + number + "\r\n";
}

class LxcmdProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/lxcmd_prog.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
  }
  void TearDown() override { fs::remove_all(folder_); }

  void Write(const std::string& name, const std::string& text) {
    std::ofstream(folder_ + "/" + name, std::ios::binary) << text;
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
  EXPECT_NE(Run(""), 0);
  EXPECT_EQ(err_.rfind("lxcmd: usage", 0), 0u) << err_;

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

// Given Ctrl+C (SIGINT) or SIGQUIT reaching lxcmd while a command runs, we should go on with
// the next line; the command itself gets the default handling and is stopped by it.
TEST_F(LxcmdProgram, InterruptStopsTheCommandNotTheBatchFile) {
  Write("t.bat",
        "@echo off\r\nkill -INT $PPID\r\nkill -QUIT $PPID\r\necho survived>survived\r\n"
        "kill -INT $$\r\n");
  EXPECT_EQ(Run("t.bat"), 128 + 2);
  EXPECT_TRUE(Exists("survived"));
}

// Given echo on, we should show each line before its command's own output, in order.
TEST_F(LxcmdProgram, EchoedLinesComeBeforeTheCommandOutput) {
  Write("t.bat", "echo one\r\nprintf 'two\\n'\r\n@echo three\r\n");
  EXPECT_EQ(Run("t.bat"), 0);
  std::string prompt = fs::canonical(folder_).string() + ">";
  EXPECT_EQ(out_, prompt + "echo one\none\n" + prompt + "printf 'two\\n'\ntwo\nthree\n");
}

}  // namespace
