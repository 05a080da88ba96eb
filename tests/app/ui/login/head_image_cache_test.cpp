// Where head images are cached, and which files count as images.
#include "app/ui/login/head_image_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/ui/login/http_address.h"
#include "app/ui/login/login_exe_folder.h"
#include "framework/crypto/md5.h"

namespace {

namespace fs = std::filesystem;
using login_test::TempExeFolder;
using namespace std::string_literals;

TEST(HeadImageCachePathTest, NamesStayInsideTheCacheFolder) {
  const TempExeFolder exe;
  const std::string long_name(300, 'n');
  struct Case {
    std::string url;
    std::string name;  // below dl/; "md5" for the url's MD5 name
  };
  const Case cases[] = {
      {"http://a.com/img/1.png", "img/1.png"},
      {"http://example.test/x.png", "de5c81349c16eae8353b2f0ddf90ae62"},
      {"http://a.com/", "md5"},
      {"http://a.com/../x.png", "md5"},
      {"http://a.com/..\\x.png", "md5"},
      {"http://a.com/a/../../x", "md5"},
      {"http://a.com/img/..", "md5"},
      {"http://a.com/c:x.png", "md5"},
      {"http://a.com//x.png", "md5"},
      {"http://a.com/\\x.png", "md5"},
      {"http://a.com/a..b/..c", "a..b/..c"},  // dots inside a name are no ".." component
      // The system would read the path only up to the NUL: "dl/.." and "dl/1.png".
      {"http://a.com/..\0/x.png"s, "md5"},
      {"http://a.com/1.png\0.jpg"s, "md5"},
      // A last "." names a folder; inside the name it changes nothing.
      {"http://a.com/.", "md5"},
      {"http://a.com/img/.", "md5"},
      {"http://a.com/img\\.", "md5"},
      {"http://a.com/./img/./2.png", "./img/./2.png"},
      {"http://a.cn/b.com/c.png", "b.com/c.png"},
      {"http://a.com/x.cn/y.png", "y.png"},  // ".cn/" wins wherever it stands
      {"http://a.com/img\\2.png", "img/2.png"},
      {"http://a.com/img/", "img/0"},
      {"http://a.com/img\\", "img/0"},
      {"http://a.com/" + long_name, "md5"},
  };
  for (const Case& c : cases) {
    const std::string name = c.name == "md5" ? framework::Md5Hex(c.url) : c.name;
    EXPECT_EQ(app::HeadImageCachePath(c.url), exe.Path("dl/" + name)) << c.url;
  }
  EXPECT_TRUE(fs::is_directory(exe.Path("dl/img")));
  EXPECT_TRUE(fs::is_directory(exe.Path("dl/b.com")));
  // Every file and folder made lies below dl/.
  for (const fs::directory_entry& entry : fs::directory_iterator(exe.path())) {
    EXPECT_EQ(entry.path().filename(), "dl");
  }
}

// An executable folder so deep that a name longer than the MD5 name does
// not fit, and neither does the MD5 name: no path, and no folder is made.
TEST(HeadImageCachePathTest, NoPathWhenNotEvenTheMd5NameFits) {
  const TempExeFolder exe(240);
  ASSERT_EQ(exe.path().size(), 240u);  // "<folder>/dl/" fits, "<folder>/dl/<32 digits>" does not
  EXPECT_EQ(app::HeadImageCachePath("http://a.com/" + std::string(40, 'n')), "");
  EXPECT_FALSE(fs::exists(exe.Path("dl")));
  EXPECT_EQ(app::HeadImageCachePath("http://a.com/1.png"), exe.Path("dl/1.png"));
}

TEST(HeadImageFileTest, OnlyNonEmptyDecodableFilesAreImages) {
  const TempExeFolder exe;
  const TempFolder files;
  fs::copy_file(ORBWELD_SOURCE_DIR "/res/default_head.png", files.Path("head.png"));
  files.WriteFile("empty.png", "");
  files.WriteFile("page.html", "<html>404</html>");
  EXPECT_TRUE(app::IsUsableHeadImage(files.Path("head.png")));
  EXPECT_FALSE(app::IsUsableHeadImage(files.Path("empty.png")));
  EXPECT_FALSE(app::IsUsableHeadImage(files.Path("page.html")));
  EXPECT_FALSE(app::IsUsableHeadImage(files.Path("absent.png")));
  EXPECT_FALSE(app::IsUsableHeadImage(files.path()));
}

TEST(HttpAddressTest, OnlyHttpAndHttpsAndTheSchemeAloneForTheLog) {
  struct Case {
    const char* address;
    bool http;
    const char* scheme;
  };
  const Case cases[] = {
      {"http://a.test/x", true, "http"},
      {"HTTPS://a.test/x", true, "HTTPS"},
      {"hTtP://a.test/x", true, "hTtP"},
      {"http:/a.test/x", false, "http"},
      {"https:a.test", false, "https"},
      {"file:///etc/passwd", false, "file"},
      {"ftp://127.0.0.1/x", false, "ftp"},
      {"javascript:alert(1)", false, "javascript"},
      {"data:text/html,<b>x</b>", false, "data"},
      {"orbweld-launcher+x.1://run", false, "orbweld-launcher+x.1"},
      {"127.0.0.1:8080/image", false, "(none)"},  // the transfer library would guess http
      {"a.test/x?ticket=ab:cd", false, "(none)"},
      {" http://a.test/", false, "(none)"},
      {"1http://a.test/", false, "(none)"},
      {"", false, "(none)"},
      {"abcdefghijklmnopqrstuvwxyzabcdefg:x", false, "(none)"},  // 33 characters
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::IsHttpAddress(c.address), c.http) << c.address;
    EXPECT_EQ(app::AddressSchemeForLog(c.address), c.scheme) << c.address;
  }
}

}  // namespace
