#pragma once

#include <functional>
#include <string_view>

#include <json/value.h>

namespace app {

// Calls `each` with every element of the file list `text` (a JSON array of
// objects, as the repository lists files), one element's tree at a time:
// a list of 10,000 files as one tree takes about 10 MB.
//
// True only when the list has that usual form and the lenient reader
// (Json::Reader with every feature, which reads the answer's embedded
// documents) takes the whole text with exactly these elements. False for
// anything else, also for lists that reader would take: the caller then
// reads the whole text as one tree, and `each` may have been called for
// some elements already.
bool ForEachListedFile(std::string_view text, const std::function<void(const Json::Value&)>& each);

}  // namespace app
