#pragma once

#include <cstdint>

// The engine's own error codes, carried in SessionResult::error_code. A failed
// download's code becomes the program's exit code, whose low 8 bits are all a
// shell sees; every code here has a low byte (161 to 175) that differs from the
// program's own statuses (0, 1, 2, 3, 101 to 103, 201, 202, 255). Their texts
// are in "error_code.json" beside the executable.
namespace engine {

enum ErrorCode : int32_t {
  kErrorNone = 0,
  kErrorNoRepositoryAddress = 7300001,  // the block names no repository address
  kErrorRepositoryRequest = 7300002,    // the repository did not answer (transfer or HTTP status)
  kErrorRepositoryAnswer = 7300003,     // the answer is not JSON of the agreed form, or reports an error
  kErrorFileListRefused = 7300004,      // a file element is unsafe or malformed, or names the engine's own places
  kErrorAddressRefused = 7300005,       // an address is not http or https
  kErrorTransfer = 7300006,             // a file's transfer kept failing (connection, time-out)
  kErrorHttpStatus = 7300007,           // a file's server answered with a failure status
  kErrorVerification = 7300008,         // a file's size or SHA-256 is not the listed one
  kErrorDiskWrite = 7300009,            // a file could not be written in the staging folder
  kErrorInstallFile = 7300010,          // a file could not be moved or inflated into place (or a link is on its way)
  kErrorInstallScript = 7300011,        // the install script is not of the agreed form
  kErrorRegistry = 7300012,             // a registry entry of the install script could not be written
  kErrorStagingFolder = 7300013,        // the staging folder cannot be made, used or removed
  kErrorInternal = 7300014,             // the engine itself failed (out of memory, library failure)
  kErrorRedirectRefused = 7300015,      // a redirect was refused (from https to another scheme, or not http(s))
};

inline constexpr ErrorCode kAllErrorCodes[] = {
    kErrorNoRepositoryAddress, kErrorRepositoryRequest, kErrorRepositoryAnswer, kErrorFileListRefused,
    kErrorAddressRefused,      kErrorTransfer,          kErrorHttpStatus,       kErrorVerification,
    kErrorDiskWrite,           kErrorInstallFile,       kErrorInstallScript,    kErrorRegistry,
    kErrorStagingFolder,       kErrorInternal,          kErrorRedirectRefused,
};

}  // namespace engine
