#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/file_list.h"
#include "engine/staging_folder.h"
#include "engine/staging_names.h"

// Before a session's first byte: whether the staging folder's file system
// has room for what is still to be fetched, so that a list too large for the
// disk fails at once instead of after hours of transfers.
namespace engine {

// The bytes the listed files still need in the staging folder: none for a
// file in place (`installed`); for one whose staging file can be continued,
// only what it lacks of its listed size (room set aside for it counts as
// held). The sum stops at UINT64_MAX instead of wrapping.
uint64_t BytesStillToFetch(const std::vector<FileEntry>& files, const StagingNames& names,
                           const std::vector<bool>& installed, const StagingFolder& staging);

// False, with both figures in `why`, when the bytes still to fetch exceed
// the space free to the user on the staging folder's file system. A file
// system that does not tell its free space is logged and taken to have room.
bool HasRoomToFetch(const std::vector<FileEntry>& files, const StagingNames& names, const std::vector<bool>& installed,
                    const StagingFolder& staging, std::string& why);

}  // namespace engine
