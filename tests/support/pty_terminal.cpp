// The pseudo-terminal harness: starts the child on its own pty, feeds everything it writes into
// a libvterm screen, and never lets a test hang on a child that misbehaves.
#include "support/pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <semaphore.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <stdexcept>
#include <system_error>

// Runs a program on a fresh pseudo-terminal, models its screen and lets a test wait on it, type
// into it and inspect it. Start forks and execs; from then on the wait loops call Pump, which
// reads the pty master and hands the bytes to Feed for output_, ScanModes and libvterm. NoticeExit
// records the end without reaping, DrainAfterExit collects the last output, and KillChild reaps.
// No thread reads in the background, so the screen moves only while a wait or SendKeys is reading.
// The remaining code builds environments, compares terminal settings and manages a temporary
// folder.
extern char** environ;

namespace lumvex::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// How long the pty must stay quiet after the child has ended before its output counts as
// complete, and the most a drain may take when something else keeps writing.
constexpr std::chrono::milliseconds kQuietAfterExit{60};
// Also bounds how long KillChild waits for a killed child to be reported as ended.
constexpr std::chrono::milliseconds kDrainLimit{3000};
// The longest single sleep inside a wait, so a child that ends is noticed promptly.
constexpr std::chrono::milliseconds kPollSlice{20};

// Clamped at both ends for poll: a deadline already past gives 0, since a negative timeout would
// make poll wait forever, and a distant one gives the cap. With a cap of 20 ms, 7 ms left gives 7
// and 500 ms left gives 20.
int MillisecondsUntil(Clock::time_point deadline, std::chrono::milliseconds cap) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp(left, std::chrono::milliseconds{0}, cap).count());
}

// Picks the sequence length by the size of the code point, then puts six bits into each trailing
// byte. U+20AC takes the three-byte branch: 0xE0|2, 0x80|0x02, 0x80|0x2C, which is E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Screen cells a UTF-8 text of narrow characters covers.
int CodePointCount(std::string_view text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) {
    // Continuation bytes have the form 10xxxxxx and mask to 0x80, so only the first byte of each
    // character is counted: a two-byte letter counts as 1.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// rgb is written only for a direct colour; otherwise the caller's value stays as it was, so it has
// meaning only when index is kDirectColour.
void ReadColour(const VTermColor& colour, int& index, unsigned& rgb) {
  // The default test has to come first: libvterm marks a default colour with an extra flag on top
  // of its indexed or RGB type, so the later branches would report it as an ordinary colour.
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    index = kDefaultColour;
  } else if (VTERM_COLOR_IS_INDEXED(&colour)) {
    index = colour.indexed.idx;
  } else {
    index = kDirectColour;
    // Packed as 0xRRGGBB: red 0x12, green 0x34 and blue 0x56 give 0x123456.
    rgb = (unsigned{colour.rgb.red} << 16) | (unsigned{colour.rgb.green} << 8) | colour.rgb.blue;
  }
}

std::string RightTrimmed(std::string text) {
  // For a text of blanks only, find_last_not_of returns npos, and npos + 1 wraps to 0, so the
  // whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Why a child could not be started, passed back from the fork to the parent before exec.
struct StartFailure {
  // Indexes kStages in Start, so the numbers and that table must change together.
  int stage;  // 0 terminal, 1 working folder, 2 exec
  int error;
};

// Runs in the forked child only. errno is copied before write can change it, and the struct is
// small enough for the pipe to take it in one piece.
[[noreturn]] void FailInChild(int pipeFd, int stage) {
  StartFailure failure{stage, errno};
  ssize_t ignored = write(pipeFd, &failure, sizeof failure);
  (void)ignored;
  // _exit rather than exit: the child holds a copy of the parent's stdio buffers and exit
  // handlers, which must not be flushed or run a second time.
  _exit(127);
}

std::string FindOnPath(const std::string& program, const std::string& path) {
  // A name with a slash is not searched for, and not tested either; if it cannot be run, execve
  // reports that through the pipe in Start.
  if (program.find('/') != std::string::npos) return program;
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty entry, as between the colons of "/bin::/usr/bin", stands for the current directory.
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

struct FlagName {
  tcflag_t flag;
  const char* name;
};

// Appends one field's changes to out, or nothing when the values are equal. Losing ECHO from
// c_lflag adds "c_lflag: ECHO off; ".
void DescribeFlags(std::string& out, const char* field, tcflag_t before, tcflag_t after,
                   std::initializer_list<FlagName> names) {
  if (before == after) return;
  out += field;
  out += ":";
  tcflag_t named = 0;
  for (const FlagName& f : names) {
    // Recorded before the equality test, so that unchanged flags also count as named and stay out
    // of the hex remainder below.
    named |= f.flag;
    if ((before & f.flag) == (after & f.flag)) continue;
    out += std::string(" ") + f.name + ((after & f.flag) ? " on" : " off");
  }
  // Bits without an entry in names are still reported, as raw values before and after, so a change
  // in them does not go unnoticed.
  if ((before & ~named) != (after & ~named)) {
    std::ostringstream rest;
    rest << std::hex << " other bits 0x" << (before & ~named) << " -> 0x" << (after & ~named);
    out += rest.str();
  }
  out += "; ";
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::string ExitResult::Describe() const {
  switch (kind) {
    case Kind::kStillRunning:
      return "still running";
    case Kind::kExited:
      return "exited with status " + std::to_string(code);
    case Kind::kSignalled:
      return "ended by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
  }
  return {};
}

// Starts from this process's own environment and lays the changes over it. A change without a
// value removes the variable, while an empty string keeps it set but empty.
std::map<std::string, std::string> EnvironmentOf(
    const std::map<std::string, std::optional<std::string>>& changes) {
  std::map<std::string, std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    // Split at the first equals sign only, so "A=b=c" gives the name A and the value "b=c".
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    environment[std::string(text.substr(0, equals))] = std::string(text.substr(equals + 1));
  }
  for (const auto& [name, value] : changes) {
    if (value) {
      environment[name] = *value;
    } else {
      environment.erase(name);
    }
  }
  return environment;
}

std::vector<std::string> EnvironmentStrings(const std::map<std::string, std::string>& env) {
  std::vector<std::string> strings;
  for (const auto& [name, value] : env) strings.push_back(name + "=" + value);
  return strings;
}

// The pointers lead into the given strings, which must outlive the result and stay unmodified
// while it is used. The closing null is what execve needs to find the end of the list.
std::vector<char*> NullTerminated(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Defaults that make a run independent of the caller's terminal and locale. Entries without a
// value are removed from the child's environment: LC_ALL would override LANG, and COLUMNS or LINES
// could contradict the size of the pty.
LaunchOptions::LaunchOptions() {
  env["TERM"] = "xterm-256color";
  env["LANG"] = "C.UTF-8";
  env["LC_ALL"] = std::nullopt;
  env["LC_CTYPE"] = std::nullopt;
  env["COLUMNS"] = std::nullopt;
  env["LINES"] = std::nullopt;
  // Set, as the launcher sets it: a program started here runs as it does inside a chain. A
  // test of a start typed at a prompt, which runs the launcher itself, removes it.
  env["LUMVEX_RUN_LOCK_FD"] = "";
}

// Delegates to the default constructor first, so the environment defaults apply here too.
LaunchOptions::LaunchOptions(std::string programToRun, std::vector<std::string> arguments)
    : LaunchOptions() {
  program = std::move(programToRun);
  args = std::move(arguments);
}

LaunchOptions& LaunchOptions::SetEnv(const std::string& name, std::string value) {
  env[name] = std::move(value);
  return *this;
}

LaunchOptions& LaunchOptions::UnsetEnv(const std::string& name) {
  env[name] = std::nullopt;
  return *this;
}

// Returns false with the options untouched when no library is found, so a test can decide what to
// do without it.
bool LaunchOptions::UseFaketime(const std::string& faketimeSpec) {
  std::filesystem::path library = FaketimeLibrary();
  if (library.empty()) return false;
  SetEnv("LD_PRELOAD", library.string());
  SetEnv("FAKETIME", faketimeSpec);
  // Every program of the run uses the pair this test process made, so none makes its own.
  if (const std::string& shared = FaketimeSharedPair(); !shared.empty()) {
    SetEnv("FAKETIME_SHARED", shared);
  }
  // Libraries from 0.9.11 on then share nothing through /dev/shm; older ones ignore it, and
  // the terminal removes what they made once the child has ended (RemoveFaketimeLeftovers).
  SetEnv("FAKETIME_DISABLE_SHM", "1");
  // A program built with AddressSanitizer refuses to start when another library is preloaded
  // ahead of its runtime, unless told that this order is fine.
  const char* asan = getenv("ASAN_OPTIONS");
  // The options inherited by the test process are kept in front: "detect_leaks=0" becomes
  // "detect_leaks=0:verify_asan_link_order=0". An unset or empty variable adds no leading colon.
  SetEnv("ASAN_OPTIONS", (asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "") +
                             "verify_asan_link_order=0");
  return true;
}

namespace {

// The semaphore and shared memory through which the programs under libfaketime share their
// counters. Left to itself, the library makes a pair named after the first process of a run
// that loads it; a run whose first program does not load it (lxcmd, linked whole) would have
// each lumvex make its own, and a killed one leaves its pair behind. Made once per test
// process and removed when it ends (not by a forked child on its way to exec).
class FaketimePair {
 public:
  FaketimePair() : owner_(getpid()) {
    const std::string id = std::to_string(owner_);
    const std::string sem = "/lumvex_test_faketime_sem_" + id;
    const std::string shm = "/lumvex_test_faketime_shm_" + id;
    // O_EXCL refuses an object that already has this name, so the pair never adopts counters left
    // by another process. The initial value 1 means the semaphore starts out free.
    sem_t* semaphore = sem_open(sem.c_str(), O_CREAT | O_EXCL, 0600, 1);
    if (semaphore == SEM_FAILED) return;
    // Closing only drops this process's handle; the named semaphore lives on until sem_unlink, so
    // the child programs can open it.
    sem_close(semaphore);
    // Each name is stored only after its object has been created. The destructor therefore unlinks
    // what this object made, even when a later step here failed.
    semName_ = sem;
    const int fd = shm_open(shm.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
    if (fd < 0) return;
    shmName_ = shm;
    // Room for the counters of any version of the library.
    const bool sized = ftruncate(fd, 4096) == 0;
    close(fd);
    // Published only when semaphore, memory and size are all in place; otherwise Names() stays
    // empty and UseFaketime leaves FAKETIME_SHARED alone.
    if (sized) names_ = sem + " " + shm;
  }
  ~FaketimePair() {
    if (getpid() != owner_) return;
    if (!semName_.empty()) sem_unlink(semName_.c_str());
    if (!shmName_.empty()) shm_unlink(shmName_.c_str());
  }
  FaketimePair(const FaketimePair&) = delete;
  FaketimePair& operator=(const FaketimePair&) = delete;

  // "SEM SHM" as the library reads it, or empty when the pair could not be made.
  const std::string& Names() const { return names_; }

 private:
  pid_t owner_;
  std::string semName_;
  std::string shmName_;
  std::string names_;
};

}  // namespace

const std::string& FaketimeSharedPair() {
  // Built on the first call and destroyed at normal process exit, so a test process that never
  // uses faketime creates nothing.
  static const FaketimePair pair;
  return pair.Names();
}

// Returns the first readable candidate in list order, or an empty path when there is none.
std::filesystem::path FaketimeLibrary() {
  for (const char* candidate : {
           "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
           "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
           "/usr/lib/faketime/libfaketime.so.1",
           "/usr/lib64/faketime/libfaketime.so.1",
           "/usr/local/lib/faketime/libfaketime.so.1",
       }) {
    if (access(candidate, R_OK) == 0) return candidate;
  }
  return {};
}

// The names end in the process number, so this belongs before the reaping of that process:
// afterwards the number may be given to another one. Unlink errors are ignored, as the objects
// often do not exist.
void RemoveFaketimeLeftovers(pid_t pid) {
  if (pid <= 0) return;
  const std::string id = std::to_string(pid);
  sem_unlink(("/faketime_sem_" + id).c_str());
  shm_unlink(("/faketime_shm_" + id).c_str());
}

// An empty result means the settings are equal. Flag words, control characters and speeds are
// compared in turn, and each difference ends in "; " so that the parts can simply be joined.
std::string TermiosDifference(const termios& before, const termios& after) {
  std::string out;
  DescribeFlags(out, "c_iflag", before.c_iflag, after.c_iflag,
                {{IGNBRK, "IGNBRK"},
                 {BRKINT, "BRKINT"},
                 {IGNPAR, "IGNPAR"},
                 {PARMRK, "PARMRK"},
                 {INPCK, "INPCK"},
                 {ISTRIP, "ISTRIP"},
                 {INLCR, "INLCR"},
                 {IGNCR, "IGNCR"},
                 {ICRNL, "ICRNL"},
                 {IXON, "IXON"},
                 {IXANY, "IXANY"},
                 {IXOFF, "IXOFF"},
                 {IMAXBEL, "IMAXBEL"},
                 {IUTF8, "IUTF8"}});
  DescribeFlags(
      out, "c_oflag", before.c_oflag, after.c_oflag,
      {{OPOST, "OPOST"}, {ONLCR, "ONLCR"}, {OCRNL, "OCRNL"}, {ONOCR, "ONOCR"}, {ONLRET, "ONLRET"}});
  // CSIZE is a field of several bits rather than an on/off flag, so a changed character size shows
  // up among the other bits in hex.
  DescribeFlags(out, "c_cflag", before.c_cflag, after.c_cflag,
                {{CSTOPB, "CSTOPB"},
                 {CREAD, "CREAD"},
                 {PARENB, "PARENB"},
                 {PARODD, "PARODD"},
                 {HUPCL, "HUPCL"},
                 {CLOCAL, "CLOCAL"}});
  DescribeFlags(out, "c_lflag", before.c_lflag, after.c_lflag,
                {{ISIG, "ISIG"},
                 {ICANON, "ICANON"},
                 {ECHO, "ECHO"},
                 {ECHOE, "ECHOE"},
                 {ECHOK, "ECHOK"},
                 {ECHONL, "ECHONL"},
                 {NOFLSH, "NOFLSH"},
                 {TOSTOP, "TOSTOP"},
                 {ECHOCTL, "ECHOCTL"},
                 {ECHOPRT, "ECHOPRT"},
                 {ECHOKE, "ECHOKE"},
                 {IEXTEN, "IEXTEN"}});
  static const std::map<int, const char*> kControlNames = {
      {VINTR, "VINTR"},       {VQUIT, "VQUIT"},     {VERASE, "VERASE"}, {VKILL, "VKILL"},
      {VEOF, "VEOF"},         {VTIME, "VTIME"},     {VMIN, "VMIN"},     {VSTART, "VSTART"},
      {VSTOP, "VSTOP"},       {VSUSP, "VSUSP"},     {VEOL, "VEOL"},     {VREPRINT, "VREPRINT"},
      {VDISCARD, "VDISCARD"}, {VWERASE, "VWERASE"}, {VLNEXT, "VLNEXT"}, {VEOL2, "VEOL2"}};
  // Goes through the whole array, not just the named slots; an index without a name is printed as
  // c_cc[i]. VMIN going from 1 to 0 gives "VMIN 1 -> 0; ".
  for (int i = 0; i < NCCS; ++i) {
    if (before.c_cc[i] == after.c_cc[i]) continue;
    auto name = kControlNames.find(i);
    out +=
        name != kControlNames.end() ? std::string(name->second) : "c_cc[" + std::to_string(i) + "]";
    out += " " + std::to_string(before.c_cc[i]) + " -> " + std::to_string(after.c_cc[i]) + "; ";
  }
  if (cfgetispeed(&before) != cfgetispeed(&after) || cfgetospeed(&before) != cfgetospeed(&after)) {
    out += "speed changed; ";
  }
  return out;
}

// ---------------------------------------------------------------------------------------------

struct PtyTerminalCallbacks {
  // libvterm calls this while it parses input; user is the PtyTerminal that the constructor
  // registered. The latest value of each property is kept in props_.
  static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
    TermProps& props = static_cast<PtyTerminal*>(user)->props_;
    switch (prop) {
      case VTERM_PROP_ALTSCREEN:
        props.altScreen = value->boolean != 0;
        break;
      case VTERM_PROP_CURSORVISIBLE:
        props.cursorVisible = value->boolean != 0;
        break;
      case VTERM_PROP_CURSORBLINK:
        props.cursorBlink = value->boolean != 0;
        break;
      case VTERM_PROP_REVERSE:
        props.reverseVideo = value->boolean != 0;
        break;
      case VTERM_PROP_CURSORSHAPE:
        props.cursorShape = value->number;
        break;
      case VTERM_PROP_MOUSE:
        props.mouse = value->number;
        break;
      case VTERM_PROP_TITLE:
        // A null title becomes an empty one, since a std::string must not be assigned from a null
        // pointer.
        props.title = value->string != nullptr ? value->string : "";
        break;
      default:
        break;
    }
    return 1;  // accepted: the screen goes on to switch buffers and the like
  }

  static int Bell(void* user) {
    ++static_cast<PtyTerminal*>(user)->bells_;
    return 1;
  }

  // Collects what the emulated terminal answers, such as a cursor position report. It is called in
  // the middle of parsing, so it only queues; Feed sends the queue once the parser has returned.
  static void Output(const char* bytes, size_t length, void* user) {
    static_cast<PtyTerminal*>(user)->replies_.append(bytes, length);
  }
};

namespace {
// libvterm keeps the pointer to this table, so the table must live as long as the terminals do.
// The null entries are events not needed here, because the screen's cells are read on demand.
const VTermScreenCallbacks kScreenCallbacks = {
    .damage = nullptr,
    .moverect = nullptr,
    .movecursor = nullptr,
    .settermprop = &PtyTerminalCallbacks::SetTermProp,
    .bell = &PtyTerminalCallbacks::Bell,
    .resize = nullptr,
    .sb_pushline = nullptr,
    .sb_popline = nullptr,
};
}  // namespace

PtyTerminal::PtyTerminal() {
  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &PtyTerminalCallbacks::Output, this);
  screen_ = vterm_obtain_screen(vt_);
  // Set before the reset below, so that the properties the reset announces already reach props_.
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  // Gives the screen its second buffer, so that a program's full-screen output stays separate from
  // the main screen.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

// The order matters: the child is killed and reaped while its pty is still open, then the
// descriptors close, and vt_ goes last because screen_ belongs to it.
PtyTerminal::~PtyTerminal() {
  KillChild();
  CloseFds();
  vterm_free(vt_);
}

// Runs one program per object. A failure before the fork leaves pid_ unset, so Start may be called
// again; once a child was forked, even one that failed to exec, further calls are refused.
bool PtyTerminal::Start(const LaunchOptions& options) {
  if (pid_ > 0) {
    error_ = "this terminal has already run a program";
    return false;
  }
  if (options.rows < 1 || options.cols < 1) {
    error_ = "the window needs at least one row and one column";
    return false;
  }
  rows_ = options.rows;
  cols_ = options.cols;
  vterm_set_size(vt_, rows_, cols_);
  vterm_state_set_bold_highbright(vterm_obtain_state(vt_), options.boldIsBright ? 1 : 0);
  vterm_screen_reset(screen_, 1);

  // Everything the child needs is built before the fork: after it only plain system calls.
  const std::map<std::string, std::string> environment = EnvironmentOf(options.env);
  std::vector<std::string> envStrings = EnvironmentStrings(environment);
  std::vector<char*> envp = NullTerminated(envStrings);

  auto path = environment.find("PATH");
  // The search uses the child's PATH after the requested changes, not necessarily the one of this
  // process.
  std::string executable =
      FindOnPath(options.program, path != environment.end() ? path->second : "/usr/bin:/bin");
  if (executable.empty()) {
    error_ = "cannot find " + options.program + " on the PATH";
    return false;
  }
  // The child sees the program name as given in argv[0]; the resolved path is used only for
  // execve.
  std::vector<std::string> argStrings{options.program};
  argStrings.insert(argStrings.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv = NullTerminated(argStrings);
  std::string directory = options.workingDirectory.string();

  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(cols_);
  // The size is set at creation, so the child finds the right window on its first query.
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
    error_ = std::string("openpty: ") + strerror(errno);
    return false;
  }
  // Both ends are closed in the child by a successful exec. It keeps the terminal through the
  // copies login_tty makes on descriptors 0 to 2, which do not inherit this flag.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // Non-blocking, because ReadAvailable reads until EAGAIN and the write loops rely on EAGAIN to
  // notice that the child is not reading.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  // Taken before the fork, so it is the state the child was handed; RestoreProblems compares it
  // with the settings at exit.
  if (tcgetattr(slave_, &termiosAtStart_) != 0) {
    error_ = std::string("tcgetattr: ") + strerror(errno);
    CloseFds();
    return false;
  }

  int report[2];
  // The pipe tells a started program from a failed one. A successful exec closes the write end
  // through O_CLOEXEC and the parent reads end of file; a failure sends a StartFailure first.
  if (pipe2(report, O_CLOEXEC) != 0) {
    error_ = std::string("pipe2: ") + strerror(errno);
    CloseFds();
    return false;
  }

  pid_t child = fork();
  if (child < 0) {
    error_ = std::string("fork: ") + strerror(errno);
    close(report[0]);
    close(report[1]);
    CloseFds();
    return false;
  }
  if (child == 0) {
    close(report[0]);
    close(master_);
    // Start from a clean signal state whatever the test runner had set up.
    sigset_t none;
    // The signal mask and ignored signals survive exec, so both are reset here, or the child could
    // start deaf to signals the runner had blocked. The actions of SIGKILL and SIGSTOP cannot be
    // changed, hence the exception.
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s = 1; s < NSIG; ++s) {
      if (s != SIGKILL && s != SIGSTOP) signal(s, SIG_DFL);
    }
    // A new session with the pty as its controlling terminal and as stdin, stdout, stderr.
    if (login_tty(slave_) != 0) FailInChild(report[1], 0);
    if (!directory.empty() && chdir(directory.c_str()) != 0) FailInChild(report[1], 1);
    // Returns only on failure, so the next line needs no test.
    execve(executable.c_str(), argv.data(), envp.data());
    FailInChild(report[1], 2);
  }

  pid_ = child;
  // The parent must drop its own write end, or the read below would never see end of file after a
  // successful exec.
  close(report[1]);
  StartFailure failure{};
  ssize_t got;
  do {
    got = read(report[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  // A complete record means that some stage failed; a read of 0 bytes means that the program is
  // running.
  if (got == static_cast<ssize_t>(sizeof failure)) {
    static const char* const kStages[] = {"attach the terminal", "enter the working folder", "run"};
    error_ = std::string("cannot ") + kStages[failure.stage] + " for " + executable + ": " +
             strerror(failure.error);
    // The child is about to leave through _exit(127), so blocking is brief. The exit is recorded
    // here, while reaping is left to KillChild.
    NoticeExit(true);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------

void PtyTerminal::Feed(const char* bytes, size_t length) {
  // Has to come before ScanModes, which reads from output_ and not from the arguments.
  output_.append(bytes, length);
  ScanModes();
  vterm_input_write(vt_, bytes, length);
  vterm_screen_flush_damage(screen_);
  FlushReplies();
}

// Follows cursor visibility and the alternate screen from the raw bytes, apart from libvterm's own
// properties. modeScan_ remembers where to resume: if "ESC[?10" arrives first and "49h" later, the
// scan stops at the ESC and starts again there once the rest is in.
void PtyTerminal::ScanModes() {
  const std::string& out = output_;
  size_t i = modeScan_;
  while ((i = out.find('\033', i)) != std::string::npos) {
    if (i + 1 >= out.size()) break;  // the rest of it has not arrived yet
    if (out[i + 1] == 'c') {         // full reset
      cursorShown_ = true;
      altScreenOn_ = false;
      i += 2;
      continue;
    }
    if (out[i + 1] != '[') {
      // Some other escape sequence: only the ESC is skipped, and the search goes on to the next
      // one.
      i += 1;
      continue;
    }
    size_t params = i + 2;
    size_t intermediates = params;
    // A control sequence is made of parameter bytes 0x30 to 0x3F, then intermediate bytes 0x20 to
    // 0x2F, then one final byte that names the command.
    while (intermediates < out.size() && out[intermediates] >= 0x30 && out[intermediates] <= 0x3F) {
      ++intermediates;
    }
    size_t final = intermediates;
    while (final < out.size() && out[final] >= 0x20 && out[final] <= 0x2F) ++final;
    if (final >= out.size()) break;  // incomplete sequence
    std::string_view parameters(out.data() + params, intermediates - params);
    std::string_view between(out.data() + intermediates, final - intermediates);
    char command = out[final];
    // The exclamation mark is an intermediate byte, so it is found in between and not in
    // parameters. Unlike the full reset above, this one leaves the alternate screen as it is.
    if (command == 'p' && between == "!") {  // soft reset
      cursorShown_ = true;
    } else if ((command == 'h' || command == 'l') && between.empty() &&
               parameters.starts_with("?")) {
      bool set = command == 'h';
      // One sequence may set several modes: "ESC[?1049;25h" is split at the semicolon and turns on
      // both the alternate screen and the cursor.
      std::stringstream modes{std::string(parameters.substr(1))};
      std::string mode;
      while (std::getline(modes, mode, ';')) {
        if (mode == "25") cursorShown_ = set;
        if (mode == "47" || mode == "1047" || mode == "1049") altScreenOn_ = set;
      }
    }
    i = final + 1;
  }
  // After a break, i still points at the unfinished ESC, which is scanned again next time. npos
  // means that no ESC is left, so the next scan begins with new bytes.
  modeScan_ = i == std::string::npos ? out.size() : i;
}

// A partial write removes only the bytes that were sent; the rest stays queued in order.
void PtyTerminal::FlushReplies() {
  while (!replies_.empty() && master_ >= 0) {
    ssize_t written = write(master_, replies_.data(), replies_.size());
    if (written > 0) {
      replies_.erase(0, static_cast<size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // full for now; the next pump tries again
    }
  }
}

// Reads until nothing more is waiting and tells whether anything came, which DrainAfterExit uses
// as its sign of quiet.
bool PtyTerminal::ReadAvailable() {
  if (master_ < 0) return false;
  bool any = false;
  char buffer[8192];
  while (true) {
    ssize_t got = read(master_, buffer, sizeof buffer);
    if (got > 0) {
      Feed(buffer, static_cast<size_t>(got));
      any = true;
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EAGAIN: nothing more yet; EIO or 0: the other side is gone
    }
  }
  // Called even when nothing was read, so replies left over from a full pty get another chance.
  FlushReplies();
  return any;
}

void PtyTerminal::Pump(std::chrono::milliseconds timeout) {
  if (master_ < 0) return;
  pollfd fd{master_, POLLIN, 0};
  // A negative timeout would make poll wait without limit, so it is raised to 0.
  int wait = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, timeout.count()));
  if (poll(&fd, 1, wait) < 0 && errno != EINTR) return;
  ReadAvailable();
}

// Records how the child ended, once; later calls return true at once. With block false it only
// looks and returns.
bool PtyTerminal::NoticeExit(bool block) {
  if (exit_) return true;
  if (pid_ <= 0) return false;
  siginfo_t info{};
  int got;
  do {
    // WNOWAIT leaves the child a zombie. Its process number, and with it the group number, cannot
    // be reused until KillChild has signalled the group and reaped the child.
    got = waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG));
  } while (got < 0 && errno == EINTR);
  // With WNOHANG, waitid also returns 0 when nothing has ended; si_pid then stays 0 from the
  // zeroed struct, which tells the two cases apart.
  if (got != 0 || info.si_pid != pid_) return false;
  ExitResult result;
  if (info.si_code == CLD_EXITED) {
    result.kind = ExitResult::Kind::kExited;
    result.code = info.si_status;
  } else {
    result.kind = ExitResult::Kind::kSignalled;
    // For a child ended by a signal, with or without a core dump, si_status holds the signal
    // number instead of an exit code.
    result.signal = info.si_status;
  }
  exit_ = result;
  // Readable even now because the parent kept the slave open; taken as soon as the exit is
  // noticed.
  termiosAtExit_ = CurrentTermios();
  return true;
}

void PtyTerminal::DrainAfterExit() {
  // The slave stays open here, so the master never reports the end: wait for quiet instead.
  auto limit = Clock::now() + kDrainLimit;
  while (Clock::now() < limit) {
    pollfd fd{master_, POLLIN, 0};
    // poll returns early when data arrives, and each arrival starts a new quiet period. A round of
    // 60 ms without output ends the drain; with 25 ms left before the limit it waits only 25.
    poll(&fd, 1, MillisecondsUntil(limit, kQuietAfterExit));
    if (!ReadAvailable()) break;
  }
}

// The condition is tested before the exit and the deadline, so a zero timeout still gives one
// look, and the output drained after an exit is judged before giving up.
bool PtyTerminal::WaitFor(const std::function<bool()>& condition,
                          std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (true) {
    if (condition()) return true;
    if (exit_ || pid_ <= 0) return false;  // the last output is in and did not do it
    if (Clock::now() >= deadline) return false;
    Pump(std::chrono::milliseconds{MillisecondsUntil(deadline, kPollSlice)});
    // Drained at once, because the next round no longer pumps: it tests the condition one last
    // time and then returns.
    if (NoticeExit(false)) DrainAfterExit();
  }
}

bool PtyTerminal::WaitForText(int row, int col, std::string_view text,
                              std::chrono::milliseconds timeout) {
  // The count is in cells, so text is expected to hold narrow characters only.
  int count = CodePointCount(text);
  return WaitFor([&] { return Text(row, col, count) == text; }, timeout);
}

bool PtyTerminal::WaitForTextAnywhere(std::string_view text, std::chrono::milliseconds timeout) {
  return WaitFor(
      [&] {
        // Rows are searched one at a time, so a text that wraps onto the next row is not found.
        for (int row = 1; row <= rows_; ++row) {
          if (RowText(row).find(text) != std::string::npos) return true;
        }
        return false;
      },
      timeout);
}

// On timeout, or when no program was started, this returns a default ExitResult. The child is not
// killed then and can be waited for again.
ExitResult PtyTerminal::WaitForExit(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (!exit_) {
    if (pid_ <= 0 || Clock::now() >= deadline) return ExitResult{};
    Pump(std::chrono::milliseconds{MillisecondsUntil(deadline, kPollSlice)});
    if (NoticeExit(false)) DrainAfterExit();
  }
  return *exit_;
}

// False may mean that part of the bytes was already sent, since the pty can fill up halfway. A
// timeout is noticed only while the pty refuses more.
bool PtyTerminal::SendKeys(std::string_view bytes, std::chrono::milliseconds timeout) {
  if (!Running() || master_ < 0) return false;
  auto deadline = Clock::now() + timeout;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t written = write(master_, bytes.data() + done, bytes.size() - done);
    if (written > 0) {
      done += static_cast<size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && errno == EAGAIN) {
      // The child is not reading; keep taking its output so it cannot block on us.
      if (Clock::now() >= deadline) return false;
      pollfd fd{master_, POLLIN | POLLOUT, 0};
      // Wakes up when the pty has room or when the child has written something, whichever comes
      // first.
      poll(&fd, 1, MillisecondsUntil(deadline, kPollSlice));
      ReadAvailable();
    } else {
      return false;
    }
  }
  return true;
}

bool PtyTerminal::SendSignal(int signal) {
  // Goes to the child alone, not to its process group as in KillChild.
  return Running() && kill(pid_, signal) == 0;
}

bool PtyTerminal::Resize(int rows, int cols) {
  if (rows < 1 || cols < 1) return false;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  // The ioctl comes first, so a failure leaves rows_, cols_ and the screen model at the old size.
  // The kernel reports a changed size to the terminal's foreground group with SIGWINCH.
  if (master_ >= 0 && ioctl(master_, TIOCSWINSZ, &size) != 0) return false;
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows_, cols_);
  return true;
}

// Reads through the slave that the parent holds open, so it works while the child runs and after
// its end; there is no value once the descriptors are closed.
std::optional<termios> PtyTerminal::CurrentTermios() const {
  termios settings{};
  if (slave_ < 0 || tcgetattr(slave_, &settings) != 0) return std::nullopt;
  return settings;
}

void PtyTerminal::KillChild() {
  // After reaping, the number may belong to a stranger, so a second call must not send any signal.
  if (pid_ <= 0 || reaped_) return;
  // The child leads its own session and process group, and while it is unreaped that group
  // is still ours: stop it together with anything it started.
  kill(-pid_, SIGKILL);
  // Reaches the child itself even when no group carries its number, as when login_tty failed.
  kill(pid_, SIGKILL);
  auto limit = Clock::now() + kDrainLimit;
  bool ended = false;
  while (!ended && Clock::now() < limit) {
    siginfo_t info{};
    // Only looks, without reaping, so that pid_ stays reserved until the leftovers named after it
    // have been removed below.
    const int got = waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT | WNOHANG);
    if (got == 0 && info.si_pid == pid_) {
      ended = true;
    } else if (got < 0 && errno != EINTR) {
      // An error other than an interruption, such as having no such child, will not go away by
      // waiting.
      break;
    } else {
      usleep(10000);
    }
  }
  if (ended) {
    RemoveFaketimeLeftovers(pid_);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  reaped_ = true;
}

void PtyTerminal::CloseFds() {
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  // The other methods take a negative descriptor as closed, and a second call then closes nothing.
  master_ = -1;
  slave_ = -1;
}

// ---------------------------------------------------------------------------------------------

ScreenCell PtyTerminal::Cell(int row, int col) const {
  ScreenCell cell;
  if (row < 1 || row > rows_ || col < 1 || col > cols_) return cell;
  VTermScreenCell raw{};
  // libvterm counts from 0, so the top left cell 1,1 is asked for as 0,0.
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &raw);
  if (raw.chars[0] == 0) {
    // A cell never written counts as a blank, so Text keeps its columns aligned.
    cell.chars.push_back(U' ');
  } else if (raw.chars[0] != static_cast<uint32_t>(-1)) {  // -1: right half of a wide one
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i) {
      // A cell may hold a base character followed by combining ones; the list ends at the first 0.
      // The right half of a wide character adds nothing, so the character appears once in Text.
      cell.chars += static_cast<char32_t>(raw.chars[i]);
    }
  }
  for (char32_t c : cell.chars) AppendUtf8(cell.text, c);
  ReadColour(raw.fg, cell.fg, cell.fgRgb);
  ReadColour(raw.bg, cell.bg, cell.bgRgb);
  cell.bold = raw.attrs.bold != 0;
  cell.underline = raw.attrs.underline != 0;
  cell.blink = raw.attrs.blink != 0;
  cell.reverse = raw.attrs.reverse != 0;
  return cell;
}

std::string PtyTerminal::Text(int row, int col, int count) const {
  std::string text;
  // Clipped to the window on both sides: column 0 with a count of 3 yields columns 1 and 2 only.
  for (int c = std::max(col, 1); c < col + count && c <= cols_; ++c) text += Cell(row, c).text;
  return text;
}

std::string PtyTerminal::RowText(int row) const {
  return Text(row, 1, cols_);
}

std::pair<int, int> PtyTerminal::CursorPosition() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  // Moved from libvterm's count from 0 to the count from 1 used by Cell and Text.
  return {pos.row + 1, pos.col + 1};
}

// Meant for failure messages: a header with size, cursor, modes, child state and byte count, then
// each row with its number and without trailing blanks.
std::string PtyTerminal::ScreenDump() const {
  auto [cursorRow, cursorCol] = CursorPosition();
  std::ostringstream out;
  out << "\n--- screen " << rows_ << "x" << cols_ << ", cursor " << cursorRow << "," << cursorCol
      << (props_.cursorVisible ? " shown" : " hidden")
      << (props_.altScreen ? ", alternate screen" : ", main screen") << ", child "
      << (exit_ ? exit_->Describe() : (pid_ > 0 ? "running" : "not started")) << ", "
      << output_.size() << " bytes received ---\n";
  for (int row = 1; row <= rows_; ++row) {
    char label[16];
    snprintf(label, sizeof label, "%2d|", row);
    out << label << RightTrimmed(RowText(row)) << "\n";
  }
  return out.str();
}

// Returns an empty string when text and colours match. It reports at most one text problem and the
// first cell with a wrong colour; passing kAnyColour leaves that colour unchecked.
std::string PtyTerminal::CheckSpan(int row, int col, std::string_view text, int fg, int bg) const {
  std::string problems;
  int count = CodePointCount(text);
  std::string shown = Text(row, col, count);
  if (shown != text) {
    problems += "at " + std::to_string(row) + "," + std::to_string(col) + " expected \"" +
                std::string(text) + "\" but found \"" + shown + "\"; ";
  }
  for (int i = 0; i < count; ++i) {
    ScreenCell cell = Cell(row, col + i);
    bool fgWrong = fg != kAnyColour && cell.fg != fg;
    bool bgWrong = bg != kAnyColour && cell.bg != bg;
    if (fgWrong || bgWrong) {
      problems += "at " + std::to_string(row) + "," + std::to_string(col + i) + " colours " +
                  std::to_string(cell.fg) + " on " + std::to_string(cell.bg) + ", expected " +
                  std::to_string(fg) + " on " + std::to_string(bg) + "; ";
      break;  // one cell says enough
    }
  }
  return problems;
}

std::string PtyTerminal::WaitForSpan(int row, int col, std::string_view text, int fg, int bg,
                                     std::chrono::milliseconds timeout) {
  WaitFor([&] { return CheckSpan(row, col, text, fg, bg).empty(); }, timeout);
  // The result of the wait is not needed: checking the same screen again gives an empty string on
  // success and the remaining differences on timeout.
  return CheckSpan(row, col, text, fg, bg);
}

// Gathers each problem instead of stopping at the first; an empty result means that the child has
// ended and left the terminal as it found it.
std::string RestoreProblems(const PtyTerminal& terminal) {
  std::string problems;
  if (!terminal.Exit()) problems += "the child has not ended; ";
  if (terminal.AltScreen()) problems += "alternate screen still on; ";
  if (!terminal.CursorVisible()) problems += "cursor still hidden; ";
  if (!terminal.TermiosAtExit()) {
    problems += "pty settings unreadable at exit; ";
  } else {
    std::string changed = TermiosDifference(terminal.TermiosAtStart(), *terminal.TermiosAtExit());
    if (!changed.empty()) problems += "pty settings changed: " + changed;
  }
  return problems;
}

// Types the key again whenever the text has not appeared within 1.5 s, so the key should be one
// that may arrive more than once. With a timeout of 4 s it is sent at about 0, 1.5 and 3 s, and
// the last wait is cut to 1 s.
bool TypeUntilText(PtyTerminal& terminal, std::string_view key, int row, int col,
                   std::string_view text, std::chrono::milliseconds timeout) {
  constexpr std::chrono::milliseconds kRetype{1500};
  auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    // The keys could not be sent, but the text may already be on the screen or on its way, so it
    // still gets a wait.
    if (!terminal.SendKeys(key)) return terminal.WaitForText(row, col, text, kRetype);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (terminal.WaitForText(row, col, text, std::min(kRetype, left))) return true;
    if (!terminal.Running()) return false;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------

TempFolder::TempFolder() {
  const char* base = getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/lumvex-e2e-XXXXXX";
  // mkdtemp replaces the six X in the string itself, so pattern holds the real path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The overload with an error code is used because a destructor must not throw; a failed removal
  // is ignored.
  std::filesystem::remove_all(path_, ignored);
}

bool TempFolder::Write(const std::string& name, std::string_view bytes) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed before the check, because buffered bytes may be written only now and an error such as a
  // full disk would show up here.
  out.close();
  return static_cast<bool>(out);
}

// An empty name keeps the source's own file name; an existing file of that name is replaced.
bool TempFolder::CopyIn(const std::filesystem::path& source, const std::string& name) const {
  std::error_code error;
  std::filesystem::copy_file(source, path_ / (name.empty() ? source.filename().string() : name),
                             std::filesystem::copy_options::overwrite_existing, error);
  return !error;
}

std::optional<std::string> TempFolder::Read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  // No value means the file could not be opened, while an empty file gives an empty string.
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool TempFolder::Exists(const std::string& name) const {
  std::error_code ignored;
  return std::filesystem::exists(path_ / name, ignored);
}

std::vector<std::string> TempFolder::Names() const {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(path_, error)) {
    std::string name = entry.path().filename().string();
    if (name != kRunLockFileName) names.push_back(std::move(name));
  }
  // Directory order is unspecified, so the names are sorted to let tests compare them with a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace lumvex::e2e
