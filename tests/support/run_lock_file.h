// The folder's lock file opened by its fixed name, as another run of the same user would open
// it: the suites hold or probe a run's lock through it, apart from the code under test.
#pragma once

#include <fcntl.h>

#include <string>

#include "platform/posix/run_lock_posix.h"
#include "store/run_folder.h"

namespace lumvex::testing {

// A descriptor of the folder's lock file (made when missing), or -1.
inline int OpenRunLockFile(const std::string& folder) {
  return ::open((folder + "/" + kRunLockFile).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC,
                kLockFileMode);
}

}  // namespace lumvex::testing
