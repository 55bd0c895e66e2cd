// Parts of a test run as a user whom file modes hold back. The suites also run as root (tools/test
// does), and root passes every mode bit; there such a part runs as nobody instead.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

namespace lumvex::testing {

inline constexpr uid_t kNobody = 65534;

// Gives `path` to nobody when this process is root, so that its mode alone decides what that
// user may do with it; true when that is done or not needed.
inline bool GiveToUnprivileged(const std::string& path) {
  return ::geteuid() != 0 || ::chown(path.c_str(), kNobody, kNobody) == 0;
}

// Runs `body` in a forked child in `folder`, as nobody when this process is root, and gives its
// exit code (-1 when it did not exit; 121 when the folder could not be entered, 120 when the
// user could not be dropped). The folder is entered first, so the folders above it need not be
// open to that user; `body` names its files relative to it.
inline int AsUnprivileged(const std::string& folder, const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(121);
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      ::_exit(120);
    }
    ::_exit(body());
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Makes `program` with `args` start as nobody when this process is root: through setpriv, which
// drops the user, the group and every supplementary group and then starts it in the same
// process. The program's working folder must be open to nobody; its parents need not be.
inline void StartUnprivileged(std::string& program, std::vector<std::string>& args) {
  if (::geteuid() != 0) return;
  const std::string id = std::to_string(kNobody);
  args.insert(args.begin(), {"--reuid=" + id, "--regid=" + id, "--clear-groups", "--", program});
  program = "setpriv";
}

}  // namespace lumvex::testing
