// What a file step's errno means as the error number of the fatal report: one table for every
// system, whose own steps give their failures as errno values.
#include <cerrno>

#include "platform/files.h"

namespace lumvex {

FileError FileErrorFromErrno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return FileError::kFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return FileError::kPermissionDenied;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    // A write past the largest file the system allows; a read of a file past the run folder's
    // bound is refused as no file of the folder before it comes here.
    case EFBIG:
      return FileError::kDiskFull;
    case EISDIR:
    case EINVAL:
    case ELOOP:
    case ENAMETOOLONG:
      return FileError::kPathFileAccessError;
    default:
      return FileError::kDeviceIoError;
  }
}

}  // namespace lumvex
