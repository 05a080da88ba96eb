#pragma once

#include <string>

namespace app {

// The cache file of the head image at `url`: "<executable folder>/dl/<name>".
// The name is the text after the first ".cn/" of the url, else after its
// first ".com/" (backslashes in it read as '/', so it may make subfolders);
// the url's lower-case hexadecimal MD5 when neither occurs, the text after it
// is empty, or the name could reach outside "dl" or name no file in it (a
// ".." component, a colon, a NUL, a leading separator, a last component ".")
// or make the path longer than 259 UTF-16 units. A path ending in a separator
// gets "0" appended. The file's folders are created. Empty when not even the
// MD5 name fits: such an image is neither cached nor fetched.
std::string HeadImageCachePath(const std::string& url);

// True when the file holds an image the window kit can show: not empty, and
// decodable by the kit.
bool IsUsableHeadImage(const std::string& path);

}  // namespace app
