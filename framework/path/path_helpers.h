#pragma once

#include <cstdint>
#include <string>

namespace framework {

// Path and file helpers. Paths are UTF-8 and '/'-separated; a relative path is
// taken relative to the executable's folder (not the working folder), except
// where a function says otherwise. Results that go through the fixed path
// buffer hold at most kFixedBufferUnits - 1 UTF-16 units
// (framework/text/fixed_buffers.h). None of these functions logs.

// The executable's folder without a final '/'; found once per process.
const std::string& GetExeDir();

// Full path of the module holding this code (the executable); found once per
// process, but an empty result (the system could not tell) is asked again.
std::string GetModulePath();

// "/" followed by the module's file name; empty when the system cannot tell.
std::string GetModuleFileNamePart();

// A path starting with '/' is copied as it is; any other is joined to the
// executable's folder. False for a null source or a result that does not fit
// the path buffer, and the destination is then left as it was.
bool GetAbsolutePath(const char* source, std::string& destination);

// The absolute form of `path` without its last component ("/" for a component
// right below the root). False when the absolute form cannot be made.
bool GetParentDir(const char* path, std::string& destination);

// Whether a file or folder exists at the absolute form of `path`. The empty
// path names the executable's folder and so exists.
bool FileExists(const std::string& path);

// As FileExists, but false for a null or empty path.
bool PathExists(const char* path);

// Creates the folder and any missing parent (the umask applies, and others
// never get write access); true when it exists afterwards because of this
// call or already did.
bool CreateDirRecursive(const std::string& path);

// Creates the folder that is to hold the file `path`. False for a null or empty
// path or one holding any of < > " | * ?, which are refused as file names.
bool CreateDirForPath(const char* path);

// `path` with its last component replaced by `name` ("path/name" when the path
// has no '/'). False only for a null argument.
bool ReplaceFileName(const char* path, const char* name, std::string& destination);

// The executable's folder, asked afresh.
std::string GetExeFolder();

// The folder of the module holding this code; false when it cannot be found or
// would be empty.
bool GetModuleDir(std::string& folder);

// `a` and `b` with exactly one '/' between them; an empty `a` gives `b`.
std::string JoinPath(const std::string& a, const std::string& b);

// `path` without trailing '/' characters.
std::string TrimTrailingSlashes(const std::string& path);

// Creates every missing folder along `path` up to its last '/' (modes as
// CreateDirRecursive); the part after it is taken as a file name and not created. Relative paths are taken from
// the working folder. Failures are ignored: callers find out when they use the
// folder.
void CreateFolders(const std::string& path);

// Size of the file at `path`; false for a folder or when it cannot be read.
bool GetFileSize64(const std::string& path, uint64_t& size);

// The four-part version embedded in the binary at `path`; false when the path
// does not fit the path buffer or the file carries no version.
bool GetFileVersion(const std::string& path, uint16_t& major, uint16_t& minor, uint16_t& build,
                    uint16_t& revision);

}  // namespace framework
