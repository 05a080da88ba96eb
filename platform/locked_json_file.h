#pragma once

#include <json/value.h>

#include <functional>
#include <string>

// A small JSON document on disk shared by several processes of the same user.
// Every change is a read-modify-write under an exclusive lock on a companion
// ".lock" file, saved through ReplaceFileContent (a new file is private to the
// user), so that a reader never sees half a document and two writers never
// lose each other's changes.
namespace platform {

enum class JsonFileState { kMissing, kValid, kCorrupt };

struct JsonFileContent {
  JsonFileState state = JsonFileState::kMissing;
  Json::Value document;  // an empty object unless valid
};

// Whether a parsed document has the layout its owner writes. A document that
// parses but fails the check is as damaged as one that does not parse: its
// owner would read wrong values from it or fail on it.
using JsonShapeCheck = std::function<bool(const Json::Value& document)>;

// Reads the document under a shared lock.
JsonFileContent ReadLockedJsonFile(const std::string& path, const JsonShapeCheck& shape);

// Applies `change` to the current document (an empty object when the file is
// missing) under the exclusive lock and saves the result when `change`
// returns true and the document differs from the file's (a missing file is
// always written). A damaged file is never overwritten: the result is then
// false, as it is when the lock, `change` (also by throwing) or the save
// fails. Why a save failed goes to the debug output.
bool UpdateLockedJsonFile(const std::string& path, const JsonShapeCheck& shape,
                          const std::function<bool(Json::Value&)>& change);

}  // namespace platform
