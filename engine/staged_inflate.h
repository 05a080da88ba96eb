#pragma once

#include <cstdio>
#include <memory>

#include "engine/file_list.h"
#include "engine/installer.h"
#include "engine/session_control.h"
#include "engine/sha256_hasher.h"

// Inflating a compressed staging file into its installed content, checked
// against the listed size and SHA-256 while it is written.
namespace engine {

// The buffers of inflating, made once for the whole install (uninitialised:
// a pair per file, zero-filled, cost more than inflating a small file).
struct InflateBuffers {
  std::unique_ptr<unsigned char[]> input;
  std::unique_ptr<unsigned char[]> output;
};

// Inflates `in` into `out`, checking the listed size and SHA-256 of the
// output; looks at the stop request after every piece it writes.
InstallOutcome Inflate(std::FILE* in, std::FILE* out, const FileEntry& entry, InflateBuffers& buffers,
                       Sha256Hasher& hasher, const SessionControl& control);

}  // namespace engine
