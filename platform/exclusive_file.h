#pragma once

#include <cstddef>
#include <string>

// A file that one process writes while others may only read it, in place of a
// file handle opened without write sharing. Linux would let anybody open,
// truncate or delete the file anyway, so the writer holds an exclusive
// advisory lock (flock) for as long as the file is open, and the cooperating
// operations below respect that lock.
namespace platform {

using FileHandle = int;
constexpr FileHandle kInvalidFileHandle = -1;

// Creates the file, or empties an existing one, and locks it. Fails, leaving
// an existing file untouched, when another open file description (of this or
// another process) holds the lock, or when the path cannot be opened for
// writing (missing folder, a folder in its place).
FileHandle CreateExclusiveFile(const std::string& path);

// Moves the write position to the end; on failure `error` receives errno.
bool SeekFileToEnd(FileHandle file, int* error);

// Writes all bytes (retrying short writes); false when the file refuses them.
bool WriteFileBytes(FileHandle file, const void* bytes, size_t count);

// Closes the file, which also releases its lock.
void CloseExclusiveFile(FileHandle file);

// Deletes the file unless a live holder of its lock is writing it; false when
// the file stays (locked, or not deletable).
bool DeleteFileUnlessLocked(const std::string& path);

}  // namespace platform
