#pragma once

#include <string>

namespace app {

// The short-link endpoint the program asks when the configuration names none:
// $ORBWELD_SHORT_LINK_URL when it is set and not empty (tests and the demo
// point it at the local publisher), otherwise the build's own address.
std::string BuiltInShortLinkUrl();

// The address of one lookup: `base` (the built-in endpoint when empty), then
// the query with `game_id_text` percent-encoded.
std::string ShortLinkRequestUrl(const std::string& base, const std::string& game_id_text);

// The request body: {"code":short_code} in compact form with a final line feed.
std::string ShortLinkRequestBody(const std::string& short_code);

// The long code of an answer: the "code" text of a JSON object, only for
// status 200; empty otherwise.
std::string ShortLinkLongCode(int http_code, const std::string& body);

}  // namespace app
