#pragma once

#include <string>

namespace app {

class WrenlyManager;

// The promote id: a promotion code that the program which started the
// downloader carries in its executable name, taken out with the configured
// expression ("Quilldrop\GameParam\UARegExp"). Empty when there is none.
std::string GetPromoteID(WrenlyManager& manager);

// The promote id in `process_name` (the parent's executable file name): the
// name without its last extension is searched with `expression` (ECMAScript,
// ignoring case, anywhere in the name), and the id is the text of the first
// group. Empty without a match or a group, or for an expression that does not
// compile.
std::string PromoteIdFromName(const std::string& process_name, const std::string& expression);

// Leaves the promote id for the launcher in "<id>.pallix.intl" (its UTF-8
// bytes, nothing else) in the folder "intl_ua/<international game id>" of the
// user's data folder, created when missing. False when it cannot be written
// or the id holds a path separator, which would make it a path.
bool WritePromoteId(const std::string& promote_id, const std::string& intl_game_id);

}  // namespace app
