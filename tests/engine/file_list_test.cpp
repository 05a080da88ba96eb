/*
 * Tests ReadRepositoryAnswer, which takes a repository answer's JSON text, reads the game list
 * from the string in version_info's cos_repo_files and the optional launcher list from
 * launcher_version_info, and returns the files tagged with their root, or an error code with a
 * reason in `why`. AnswerWith and Element build answers around element text, so each case changes
 * one part of an otherwise valid answer. The tests cover element forms and size bounds, agreement
 * with JsonCpp's reader on whole list texts, refusal of the whole list for one bad element or
 * reserved path, answer-level errors, and IsFetchableAddress.
 */
#include "engine/file_list.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>

#include "engine/support/test_publisher.h"

namespace {

using engine::FileRoot;
using engine::ReadRepositoryAnswer;

// A well-formed 64-digit lowercase hex digest, so that only the part under test can make an
// element bad; the reads test checks that Sha256Text turns the read digest back into this same
// text.
const std::string kSha = std::string(64, 'a');

// A whole answer around one game file element given as JSON text.
std::string AnswerWith(const std::string& element, const std::string& launcher_element = "") {
  Json::Value root;
  root["result"]["error_code"] = 0;
  // cos_repo_files holds the list as a JSON string inside the answer, not as an array, so the
  // element text is bracketed and set as a string value for the writer to escape; an array here is
  // refused, as the answer-form test shows.
  root["version_info"]["cos_repo_files"] = "[" + element + "]";
  // With no launcher element the answer has no launcher_version_info at all, which reads without
  // error, while a number or an empty object there is refused.
  if (!launcher_element.empty()) root["launcher_version_info"]["cos_repo_files"] = "[" + launcher_element + "]";
  Json::StreamWriterBuilder writer;
  return Json::writeString(writer, root);
}

// Every check passes on this element: sizes 5 and 5 with compressed false. `extra` is pasted just
// before the closing brace, so it must begin with a comma, as the nesting cases' `,"x":` does.
std::string Element(const std::string& path, const std::string& extra = "") {
  return R"({"path":")" + path + R"(","url":"http://127.0.0.1/f","sha256":")" + kSha +
         R"(","compressed":false,"repository_size":5,"repository_uncompress_size":5)" + extra + "}";
}

TEST(FileList, ReadsBothListsIntoTheirRoots) {
  // The C++ literal "data\\\\a.bin" is the JSON text data\\a.bin, which decodes to one backslash;
  // the file reads back as "data/a.bin", so a backslash is taken as a separator.
  const auto list = ReadRepositoryAnswer(AnswerWith(Element("data\\\\a.bin"), Element("launcher.exe")));
  ASSERT_EQ(list.error, engine::kErrorNone) << list.why;
  // Game files come before launcher files: index 0 is the game element and index 1 the launcher
  // one.
  ASSERT_EQ(list.files.size(), 2u);
  EXPECT_EQ(list.files[0].path, "data/a.bin");
  EXPECT_EQ(list.files[0].root, FileRoot::kGame);
  EXPECT_EQ(list.files[0].size, 5u);
  EXPECT_EQ(list.files[1].root, FileRoot::kLauncher);
  // The test publisher's answer must read cleanly too, so other tests that serve it start from an
  // answer of the agreed form.
  TestPublisher publisher;
  EXPECT_EQ(ReadRepositoryAnswer(publisher.Answer()).error, engine::kErrorNone)
      << ReadRepositoryAnswer(publisher.Answer()).why;
}

// An element in the usual form is read straight from its text, any other
// form through the reader: both read the same file alike.
TEST(FileList, ReadsAnElementOfAnyFormAlike) {
  const std::string sha = R"("sha256":")" + kSha + R"(")";
  const std::string url = R"("url":"http://127.0.0.1/f")";
  // A size of 0 marks a case that must be refused, not a file of zero bytes. Every accepted case
  // reads to the same path, url and digest with compressed false, and differs only in size.
  const struct {
    const char* name;
    std::string element;
    uint64_t size;  // 0: refused
  } cases[] = {
      {"usual",
       R"({"path":"d/a.bin",)" + url + "," + sha +
           R"(,"compressed":false,"repository_size":7,)"
           R"("repository_uncompress_size":7})",
       7},
      {"blanks, other order, escapes",
       R"({ "repository_uncompress_size" : 7 ,)"
       "\n\t"
       R"("compressed":false, "path":"d\/a.bin",)" +
           url + "," + sha + R"(,"repository_size":7 })",
       7},
      {"members the engine does not read",
       R"({"x":null,"y":[1,{"z":2}],"w":-1.5e3,"v":"t\"x",)" + url + "," + sha +
           R"(,"path":"d/a.bin","compressed":false,"repository_size":7,"repository_uncompress_size":7,"y":true})",
       7},
      {"a comment",
       R"({"path":"d/a.bin" /* note */,)" + url + "," + sha +
           R"(,"compressed":false,"repository_size":7,"repository_uncompress_size":7})",
       7},
      {"largest size a file may have: 2^53",
       R"({"path":"d/a.bin",)" + url + "," + sha +
           R"(,"compressed":false,"repository_size":9007199254740992,)"
           R"("repository_uncompress_size":9007199254740992})",
       9007199254740992},
      {"largest 64-bit size",
       R"({"path":"d/a.bin",)" + url + "," + sha +
           R"(,"compressed":false,"repository_size":18446744073709551615,)"
           R"("repository_uncompress_size":18446744073709551615})",
       0},
      {"stored size beyond 2^53",
       R"({"path":"d/a.bin",)" + url + "," + sha +
           R"(,"compressed":true,"repository_size":9007199254740993,)"
           R"("repository_uncompress_size":7})",
       0},
      {"installed size beyond 2^53",
       R"({"path":"d/a.bin",)" + url + "," + sha +
           R"(,"compressed":true,"repository_size":7,)"
           R"("repository_uncompress_size":9007199254740993})",
       0},
      {"installed size beyond 2^53, through the reader",
       R"({"x":null,"path":"d/a.bin",)" + url + "," + sha +
           R"(,"compressed":true,"repository_size":7,)"
           R"("repository_uncompress_size":9007199254740993})",
       0},
      {"size beyond 64 bits",
       R"({"path":"d/a.bin",)" + url + "," + sha +
           R"(,"compressed":false,"repository_size":18446744073709551616,)"
           R"("repository_uncompress_size":1})",
       0},
      {"size with an exponent",
       R"({"path":"d/a.bin",)" + url + "," + sha +
           R"(,"compressed":false,"repository_size":7e0,"repository_uncompress_size":7})",
       0},
      {"compressed as a number",
       R"({"path":"d/a.bin",)" + url + "," + sha +
           R"(,"compressed":0,"repository_size":7,"repository_uncompress_size":7})",
       0},
      {"path as a number",
       R"({"path":5,)" + url + "," + sha + R"(,"compressed":false,"repository_size":7,"repository_uncompress_size":7})",
       0},
      {"url missing",
       R"({"path":"d/a.bin",)" + sha +
           R"(,"compressed":false,"repository_size":7,)"
           R"("repository_uncompress_size":7})",
       0},
      {"text after the value",
       R"({"path":"d/a.bin"x,)" + url + "," + sha +
           R"(,"compressed":false,"repository_size":7,"repository_uncompress_size":7})",
       0},
  };
  // Sizes are accepted up to 2^53 = 9007199254740992 inclusive; 9007199254740993 is refused as the
  // stored or the installed size, and both with and without a leading "x":null. 7e0 is refused
  // although its value is 7, so a size must be written as a plain integer.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto list = ReadRepositoryAnswer(AnswerWith(c.element));
    // A refused case checks only the error code; the fields below hold for the accepted ones.
    if (c.size == 0) {
      EXPECT_EQ(list.error, engine::kErrorFileListRefused);
      continue;
    }
    ASSERT_EQ(list.error, engine::kErrorNone) << list.why;
    ASSERT_EQ(list.files.size(), 1u);
    EXPECT_EQ(list.files[0].path, "d/a.bin");
    EXPECT_EQ(list.files[0].url, "http://127.0.0.1/f");
    // sha256 holds the digest as a value rather than as text, so it is turned back into hex to
    // compare with kSha.
    EXPECT_EQ(engine::Sha256Text(list.files[0].sha256), kSha);
    EXPECT_EQ(list.files[0].size, c.size);
    EXPECT_FALSE(list.files[0].compressed);
  }
}

// Whether JsonCpp's default reader, which the list text is read with, takes
// `list` whole and with nothing after it (it throws past its nesting limit).
bool LenientReaderTakes(const std::string& list) {
  Json::CharReaderBuilder builder;
  // With failIfExtra, text after the list makes parse fail, which is what "taken" means here; the
  // other settings stay at the builder's defaults, under which the cases show comments and a
  // trailing comma are accepted.
  builder["failIfExtra"] = true;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value tree;
  try {
    // Only the yes or no matters, so no error text is asked for; the catch turns the throw past
    // the nesting limit into false, so the 999-deep case compares as not taken instead of ending
    // the test.
    return reader->parse(list.data(), list.data() + list.size(), &tree, nullptr);
  } catch (const std::exception&) {
    return false;
  }
}

// The list read one element at a time is taken exactly when the reader
// takes it whole: what lies between the elements and after the list, and
// where an element ends, are the reader's.
TEST(FileList, TakesAListTextExactlyWhenTheReaderDoes) {
  // a and b are valid elements, so each case tests only the text between them, around them and
  // after the list.
  const std::string a = Element("a");
  const std::string b = Element("b");
  // `taken` is LenientReaderTakes's verdict and `files` the count the engine must return, 0 for
  // every case the reader refuses.
  const struct {
    const char* name;
    std::string list;
    bool taken;    // by the reader
    size_t files;  // as the reader finds them
  } cases[] = {
      {"blanks inside an empty list", "[ \n]", true, 0},
      {"comments between the elements and after the list", "/* files */ [" + a + " // a\n, /**/" + b + "] // end", true,
       2},
      {"a comma before the end", "[" + a + ", " + b + ",\n]", true, 2},
      {"a byte order mark", "\xEF\xBB\xBF[" + a + "]", true, 1},
      {"a comment inside an empty list", "[/* none */]", false, 0},
      {"a comment between a last comma and the end", "[" + a + ", /* more */ ]", false, 0},
      {"a comment after the list, ended by the text's last '/'", "[" + a + "] /* end /", true, 1},
      {"a NUL byte after the list", "[" + a + "]" + std::string(1, '\0') + " after", true, 1},
      {"a bracket taken for the comma after a comment in an element",
       R"([{"path":"a" /* next */ [ "url":"http://127.0.0.1/f","sha256":")" + kSha +
           R"(","compressed":false,"repository_size":5,"repository_uncompress_size":5}])",
       true, 1},
      {"a comment that does not end after the list", "[" + a + "] /* end", false, 0},
      // The reader's limit of 1000 nested values counts the list too.
      {"a member nested 998 deep", "[" + Element("a", R"(,"x":)" + std::string(998, '[') + std::string(998, ']')) + "]",
       true, 1},
      {"a member nested 999 deep", "[" + Element("a", R"(,"x":)" + std::string(999, '[') + std::string(999, ']')) + "]",
       false, 0},
      {"text after the list", "[" + a + "] x", false, 0},
  };
  // Counting as the comment in the table does, the list, the element's object and 998 brackets
  // make 1000 nested values, which is taken; 999 brackets make 1001, which is not.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json::Value root;
    root["result"]["error_code"] = 0;
    // The list text is set exactly as the case gives it, without AnswerWith's brackets, so the
    // case controls every byte, including the byte order mark and the NUL.
    root["version_info"]["cos_repo_files"] = c.list;
    const auto list = ReadRepositoryAnswer(Json::writeString(Json::StreamWriterBuilder(), root));
    // Asserted first, so if the reader itself answers otherwise the case stops here rather than
    // laying the difference on the engine.
    ASSERT_EQ(LenientReaderTakes(c.list), c.taken);
    // A list the reader takes must read with no error, and one it refuses must give some error.
    EXPECT_EQ(list.error == engine::kErrorNone, c.taken) << list.why;
    EXPECT_EQ(list.files.size(), c.files);
  }
}

TEST(FileList, RefusesTheWholeListForOneBadElement) {
  // Each bad element follows Element("fine.bin"), so refusal must drop a file already read: the
  // list comes back empty rather than cut at the bad element. The cases cover absolute paths, ".."
  // anywhere, "." and empty segments, a trailing "/", an empty path, a tab, a newline and 0x7f in
  // the path, schemes other than http, a short digest, a string for compressed, negative or
  // fractional sizes, a missing installed size, a number for path, sizes 5 and 6 while compressed
  // is false, and an element that is not an object.
  const std::string cases[] = {
      Element("/etc/passwd"),
      Element("../up"),
      Element("data/../../up"),
      Element("data\\\\..\\\\..\\\\up"),  // backslashes are separators
      Element("data/./a"),
      Element("data//a"),
      Element("data/"),
      Element(""),
      Element("tab\\there"),
      Element("line\\nbreak"),
      Element("del\\u007f"),
      R"({"path":"a","url":"ftp://127.0.0.1/f","sha256":")" + kSha +
          R"(","compressed":false,"repository_size":5,"repository_uncompress_size":5})",
      R"({"path":"a","url":"file:///etc/passwd","sha256":")" + kSha +
          R"(","compressed":false,"repository_size":5,"repository_uncompress_size":5})",
      R"({"path":"a","url":"http://127.0.0.1/f","sha256":"ABC","compressed":false,"repository_size":5,)"
      R"("repository_uncompress_size":5})",
      R"({"path":"a","url":"http://127.0.0.1/f","sha256":")" + kSha +
          R"(","compressed":"no","repository_size":5,"repository_uncompress_size":5})",
      R"({"path":"a","url":"http://127.0.0.1/f","sha256":")" + kSha +
          R"(","compressed":false,"repository_size":-5,"repository_uncompress_size":5})",
      R"({"path":"a","url":"http://127.0.0.1/f","sha256":")" + kSha +
          R"(","compressed":false,"repository_size":5.5,"repository_uncompress_size":5})",
      R"({"path":"a","url":"http://127.0.0.1/f","sha256":")" + kSha + R"(","compressed":false,"repository_size":5})",
      R"({"path":5,"url":"http://127.0.0.1/f","sha256":")" + kSha +
          R"(","compressed":false,"repository_size":5,"repository_uncompress_size":5})",
      R"({"path":"a","url":"http://127.0.0.1/f","sha256":")" + kSha +
          R"(","compressed":false,"repository_size":5,"repository_uncompress_size":6})",
      R"("just text")",
  };
  // Beyond these, a launcher element "x" next to a game element "launcher/x" is refused as one
  // file named twice.
  for (const std::string& element : cases) {
    const auto list = ReadRepositoryAnswer(AnswerWith(Element("fine.bin") + "," + element));
    EXPECT_EQ(list.error, engine::kErrorFileListRefused) << element;
    EXPECT_TRUE(list.files.empty()) << element;
  }
  // The same file through the launcher's folder and the game's.
  EXPECT_EQ(ReadRepositoryAnswer(AnswerWith(Element("launcher/x"), Element("x"))).error, engine::kErrorFileListRefused);
}

// The staging folder is deleted when the install completes, and an inflated
// file's temporary replaces whatever has its name.
TEST(FileList, RefusesThePlacesTheEngineKeepsForItself) {
  // A case is refused when a game path is ".skiffet-staging" or lies below it, backslash
  // separators included, or when any segment of either list's paths ends in ".skiffet-inflate".
  // Names that only contain these or start with them, a nested data/.skiffet-staging, and a
  // launcher ".skiffet-staging", which lies below launcher/, are all accepted.
  const struct {
    std::string game_path;
    std::string launcher_path;
    bool accepted;
  } cases[] = {
      {".skiffet-staging/x", "", false},
      {".skiffet-staging", "", false},
      {".skiffet-staging\\\\installed-files", "", false},
      {"data/a.bin.skiffet-inflate", "", false},
      {"data.skiffet-inflate/a.bin", "", false},
      {"fine.bin", "run.skiffet-inflate", false},
      {"data/.skiffet-staging/x", "", true},  // not the install folder's own
      {".skiffet-staging-notes/x", "", true},
      {"a.skiffet-inflate.txt", "", true},
      {"fine.bin", ".skiffet-staging", true},  // below launcher/
  };
  for (const auto& c : cases) {
    // The launcher element is added only when a launcher path is given, so most cases read a game
    // list alone.
    const auto list =
        ReadRepositoryAnswer(AnswerWith(Element(c.game_path), c.launcher_path.empty() ? "" : Element(c.launcher_path)));
    EXPECT_EQ(list.error, c.accepted ? engine::kErrorNone : engine::kErrorFileListRefused)
        << c.game_path << " " << c.launcher_path << ": " << list.why;
  }
}

// Broken outer forms give kErrorRepositoryAnswer: empty or non-object text, trailing text, a
// nonzero or boolean error_code, no result, or no cos_repo_files. A valid shape with bad lists
// gives kErrorFileListRefused. error_code may be absent, and the string "7" passes where 3 fails.
TEST(FileList, AnswersThatAreNotOfTheAgreedForm) {
  const struct {
    const char* answer;
    engine::ErrorCode error;
  } cases[] = {
      {"", engine::kErrorRepositoryAnswer},
      {"[1]", engine::kErrorRepositoryAnswer},
      {R"({"result":{}} trailing)", engine::kErrorRepositoryAnswer},
      {R"({"result":{"error_code":3},"version_info":{"cos_repo_files":"[]"}})", engine::kErrorRepositoryAnswer},
      {R"({"result":{"error_code":true},"version_info":{"cos_repo_files":"[]"}})", engine::kErrorRepositoryAnswer},
      {R"({"version_info":{"cos_repo_files":"[]"}})", engine::kErrorRepositoryAnswer},
      {R"({"result":{},"version_info":{}})", engine::kErrorRepositoryAnswer},
      {R"({"result":{},"version_info":{"cos_repo_files":"{}"}})", engine::kErrorFileListRefused},
      {R"({"result":{},"version_info":{"cos_repo_files":[]}})", engine::kErrorFileListRefused},
      {R"({"result":{},"version_info":{"cos_repo_files":"[]"},"launcher_version_info":5})",
       engine::kErrorFileListRefused},
      {R"({"result":{},"version_info":{"cos_repo_files":"[]"},"launcher_version_info":{}})",
       engine::kErrorFileListRefused},
      {R"({"result":{"error_code":"7"},"version_info":{"cos_repo_files":"[]"}})", engine::kErrorNone},
      {R"({"result":{},"version_info":{"cos_repo_files":"/* none */ []"}})", engine::kErrorNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadRepositoryAnswer(c.answer).error, c.error) << c.answer;
  }
}

// The scheme is matched whatever its case, as "HTTPS" passes. Refused are an address with nothing
// after the scheme, a blank inside, another scheme, and one of 5009 characters.
TEST(FileList, AddressesOtherThanHttpAndHttpsAreRefused) {
  EXPECT_TRUE(engine::IsFetchableAddress("http://127.0.0.1/a"));
  EXPECT_TRUE(engine::IsFetchableAddress("HTTPS://example.test/a"));
  EXPECT_FALSE(engine::IsFetchableAddress("http://"));
  EXPECT_FALSE(engine::IsFetchableAddress("ftp://h/a"));
  EXPECT_FALSE(engine::IsFetchableAddress("http://h/a b"));
  EXPECT_FALSE(engine::IsFetchableAddress("http://h/" + std::string(5000, 'a')));
}

}  // namespace
