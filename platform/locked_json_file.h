#pragma once

#include <json/value.h>

#include <functional>
#include <string>

// A small JSON document on disk shared by several processes of the same user.
// Every change is a read-modify-write under an exclusive lock on a companion
// ".lock" file, written to a temporary file and renamed over the old one, so
// that a reader never sees half a document and two writers never lose each
// other's changes.
namespace platform {

enum class JsonFileState { kMissing, kValid, kCorrupt };

struct JsonFileContent {
  JsonFileState state = JsonFileState::kMissing;
  Json::Value document;  // an empty object unless valid
};

// Reads the document under a shared lock.
JsonFileContent ReadLockedJsonFile(const std::string& path);

// Applies `change` to the current document (an empty object when the file is
// missing) under the exclusive lock and saves the result when `change`
// returns true. A file that does not parse is never overwritten: the result is
// then false, as it is when the lock, the write or the rename fails.
bool UpdateLockedJsonFile(const std::string& path, const std::function<bool(Json::Value&)>& change);

}  // namespace platform
