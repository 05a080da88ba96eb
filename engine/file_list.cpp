#include "engine/file_list.h"

#include <json/json.h>

#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>

#include "engine/answer_lists.h"
#include "framework/path/relative_path.h"
#include "framework/text/json_tokenizer.h"
#include "platform/free_memory.h"

namespace engine {
namespace {

using framework::json_text::JsonMode;
using framework::json_text::JsonToken;
using framework::json_text::JsonTokenizer;
using framework::json_text::TokenKind;

constexpr size_t kMaxAddressBytes = 4096;

FileListResult Refuse(ErrorCode error, std::string why) {
  FileListResult result;
  result.error = error;
  result.why = std::move(why);
  return result;
}

// JsonCpp 1.9.5, wording the error of a text whose last byte is a carriage
// return, reads the byte after the text: a string's terminator is that byte.
bool ParseStrictJson(const std::string& text, Json::Value& out) {
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  builder["failIfExtra"] = true;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  return reader->parse(text.data(), text.data() + text.size(), &out, &errors);
}

// The answer's error code as the program's repository service reads it: a
// number (a real truncated), true as 1, anything else as 0.
int64_t AnswerErrorCode(const Json::Value& value) {
  if (value.isBool()) return value.asBool() ? 1 : 0;
  if (value.type() == Json::realValue) return value.asDouble() == 0.0 ? 0 : 1;
  if (value.isIntegral()) return value.isInt64() ? value.asInt64() : 1;
  return 0;
}

// The members of one file element, as the tree or the text gives them.
struct ElementMembers {
  std::string_view path;
  std::string_view url;
  std::string_view sha256;
  bool compressed = false;
  uint64_t size = 0;
  uint64_t uncompressed_size = 0;
};

enum class MemberKind { kText, kBool, kSize };

// A member the engine reads: its name, its kind and where its value goes.
struct MemberField {
  std::string_view name;
  MemberKind kind;
  std::string_view ElementMembers::*text = nullptr;
  bool ElementMembers::*flag = nullptr;
  uint64_t ElementMembers::*size = nullptr;
};

constexpr MemberField kMemberFields[] = {
    {"path", MemberKind::kText, &ElementMembers::path},
    {"url", MemberKind::kText, &ElementMembers::url},
    {"sha256", MemberKind::kText, &ElementMembers::sha256},
    {"compressed", MemberKind::kBool, nullptr, &ElementMembers::compressed},
    {"repository_size", MemberKind::kSize, nullptr, nullptr, &ElementMembers::size},
    {"repository_uncompress_size", MemberKind::kSize, nullptr, nullptr, &ElementMembers::uncompressed_size},
};
constexpr unsigned kAllMembers = (1u << std::size(kMemberFields)) - 1;

// The field named `name`, or nullptr for a member the engine does not read;
// `bit` is its place among the fields.
const MemberField* FindMemberField(std::string_view name, unsigned& bit) {
  for (size_t i = 0; i < std::size(kMemberFields); ++i) {
    if (kMemberFields[i].name == name) {
      bit = 1u << i;
      return &kMemberFields[i];
    }
  }
  return nullptr;
}

// Checks one element's members; `why` tells the log what is wrong with it.
bool CheckEntry(const ElementMembers& members, FileRoot root, FileEntry& entry, std::string& why) {
  entry.root = root;
  if (!NormalizeRelativePath(members.path, entry.path)) {
    why = "file path refused: " + std::string(members.path);
    return false;
  }
  entry.url = std::string(members.url);
  if (!IsFetchableAddress(entry.url)) {
    why = "file address refused for " + entry.path;
    return false;
  }
  if (!ReadSha256Text(members.sha256, entry.sha256)) {
    why = "file sha256 is not 64 lower-case hex digits for " + entry.path;
    return false;
  }
  if (members.size > kMaxListedBytes || members.uncompressed_size > kMaxListedBytes) {
    why = "file size beyond 2^53 bytes for " + entry.path;
    return false;
  }
  entry.compressed = members.compressed;
  entry.size = members.size;
  entry.uncompressed_size = members.uncompressed_size;
  if (!entry.compressed && entry.size != entry.uncompressed_size) {
    why = "plain file with two different sizes: " + entry.path;
    return false;
  }
  return true;
}

std::string_view TextOf(const Json::Value& value) {
  const char* begin = nullptr;
  const char* end = nullptr;
  return value.getString(&begin, &end) ? std::string_view(begin, static_cast<size_t>(end - begin)) : std::string_view();
}

// Reads one element from its tree.
bool ReadEntry(const Json::Value& element, FileRoot root, FileEntry& entry, std::string& why) {
  if (!element.isObject()) {
    why = "file element is not an object";
    return false;
  }
  ElementMembers members;
  for (const MemberField& field : kMemberFields) {
    const Json::Value& value = element[field.name.data()];
    const bool typed = field.kind == MemberKind::kText   ? value.isString()
                       : field.kind == MemberKind::kBool ? value.isBool()
                                                         : value.isUInt64() && value.type() != Json::realValue;
    if (!typed) {
      why = "file element has a missing or mistyped member";
      return false;
    }
    if (field.kind == MemberKind::kText) members.*field.text = TextOf(value);
    if (field.kind == MemberKind::kBool) members.*field.flag = value.asBool();
    if (field.kind == MemberKind::kSize) members.*field.size = value.asUInt64();
  }
  return CheckEntry(members, root, entry, why);
}

// A whole number without a sign, fraction, exponent or leading zero.
bool ReadPlainNumber(std::string_view word, uint64_t& number) {
  if (word.empty() || (word[0] == '0' && word.size() > 1)) return false;
  number = 0;
  for (const char c : word) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (number > (UINT64_MAX - digit) / 10) return false;
    number = number * 10 + digit;
  }
  return true;
}

// Puts the value `token` into the field, when it is of the field's kind in
// its plain form; false when it is not (or is of no kind read plainly).
bool PutPlainValue(std::string_view text, const JsonToken& token, const MemberField* field, ElementMembers& members) {
  const std::string_view value = text.substr(token.begin, token.end - token.begin);
  if (token.kind == TokenKind::kString) {
    const std::string_view inside = value.substr(1, value.size() - 2);
    if (inside.find('\\') != std::string_view::npos) return false;
    if (field == nullptr) return true;
    if (field->kind != MemberKind::kText) return false;
    members.*field->text = inside;
    return true;
  }
  if (token.kind != TokenKind::kWord) return false;
  if (value == "true" || value == "false") {
    if (field == nullptr) return true;
    if (field->kind != MemberKind::kBool) return false;
    members.*field->flag = value == "true";
    return true;
  }
  uint64_t number = 0;
  if (!ReadPlainNumber(value, number)) return false;
  if (field == nullptr) return true;
  if (field->kind != MemberKind::kSize) return false;
  members.*field->size = number;
  return true;
}

// The usual element read straight from its text (an object from the `{` at
// `at`), without a tree: blanks only between its tokens, its members'
// values texts without escapes, true, false or whole numbers, and each
// member the engine reads there once with a value of its kind. One past its
// `}`, or npos for anything else, which is left to the reader (which also
// says what is wrong); what this takes, the reader takes alike.
size_t ReadPlainElement(std::string_view text, size_t at, ElementMembers& members) {
  JsonTokenizer tokens(text, JsonMode::kStrict, at + 1);
  unsigned seen = 0;
  for (;;) {
    const JsonToken name = tokens.Next();
    if (name.kind != TokenKind::kString || tokens.Next().kind != TokenKind::kColon) return std::string_view::npos;
    const std::string_view quoted = text.substr(name.begin, name.end - name.begin);
    const std::string_view inside = quoted.substr(1, quoted.size() - 2);
    if (inside.find('\\') != std::string_view::npos) return std::string_view::npos;
    unsigned bit = 0;
    const MemberField* field = FindMemberField(inside, bit);
    if ((seen & bit) != 0) return std::string_view::npos;
    seen |= bit;
    if (!PutPlainValue(text, tokens.Next(), field, members)) return std::string_view::npos;
    const JsonToken after = tokens.Next();
    if (after.kind == TokenKind::kObjectClose) return seen == kAllMembers ? after.end : std::string_view::npos;
    if (after.kind != TokenKind::kComma) return std::string_view::npos;
  }
}

// Reads the element at `at` (its `{`) through the reader, which says where
// it ends: the brackets alone do not (after a comment inside an object the
// reader takes any token for the comma). One past its end, or npos when the
// reader refuses it.
size_t ReadTreeElement(Json::CharReader& reader, std::string_view text, size_t at, FileRoot root, FileEntry& entry,
                       std::string& why) {
  Json::Value element;
  if (!reader.parse(text.data() + at, text.data() + text.size(), &element, nullptr) || !element.isObject()) {
    return std::string_view::npos;
  }
  const size_t end = at + static_cast<size_t>(element.getOffsetLimit());
  return ReadEntry(element, root, entry, why) ? end : std::string_view::npos;
}

// Reads the JSON array of objects `text` one element at a time, so that only
// one element's tree exists at once: the tree of a whole list takes about
// 1.2 KB a file, the files read from it a tenth of that. The list is read
// as the lenient reader reads it (blanks and comments between tokens, a
// comma before the closing bracket with blanks alone between them, nothing
// after the list); an element that is not an object refuses the list, as it
// would in the tree.
bool ReadFileElements(std::string_view text, FileRoot root, std::vector<FileEntry>& files, std::string& why) {
  why = "cos_repo_files is not a JSON array text";
  JsonTokenizer tokens(text, JsonMode::kLenient, text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0);
  if (tokens.Next().kind != TokenKind::kArrayOpen) return false;
  Json::CharReaderBuilder builder;
  // One level less than the reader's limit: the list itself counts there.
  builder["stackLimit"] = 999;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  for (;;) {
    // The bracket of an empty list, or one after a last comma, follows blanks alone.
    tokens.SkipBlanks();
    if (tokens.at() < text.size() && text[tokens.at()] == ']') {
      tokens.Next();
      break;
    }
    const char next = tokens.Peek();
    if (tokens.at() >= text.size() || next == ']') return false;
    if (next != '{') {
      why = "file element is not an object";
      return false;
    }
    FileEntry entry;
    ElementMembers members;
    size_t end = ReadPlainElement(text, tokens.at(), members);
    if (end != std::string_view::npos) {
      if (!CheckEntry(members, root, entry, why)) return false;
    } else {
      end = ReadTreeElement(*reader, text, tokens.at(), root, entry, why);
      if (end == std::string_view::npos) return false;
    }
    files.push_back(std::move(entry));
    tokens.Seek(end);
    const TokenKind after = tokens.Next().kind;
    if (after == TokenKind::kArrayClose) break;
    if (after != TokenKind::kComma) return false;
  }
  if (tokens.Next().kind != TokenKind::kEnd) return false;
  why.clear();
  return true;
}

// The "cos_repo_files" text of `info`: decoded in the answer's text when it
// was split out of it (the tree then holds ""), else as the tree holds it.
std::optional<std::string_view> ListText(const Json::Value& info, const std::optional<std::string_view>& split_out) {
  if (!info.isObject()) return std::nullopt;
  const Json::Value& text = info["cos_repo_files"];
  const char* begin = nullptr;
  const char* end = nullptr;
  if (!text.isString() || !text.getString(&begin, &end)) return std::nullopt;
  if (split_out) return split_out;
  return std::string_view(begin, static_cast<size_t>(end - begin));
}

// Appends the files of one "cos_repo_files" text; false refuses the list.
bool ReadFileArray(const std::optional<std::string_view>& text, FileRoot root, std::vector<FileEntry>& files,
                   std::string& why) {
  if (!text) {
    why = "cos_repo_files is not a JSON array text";
    return false;
  }
  return ReadFileElements(*text, root, files, why);
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// A file in the staging folder would be deleted with it, and one named like
// an inflated file's temporary would be overwritten by it.
bool IsReservedPath(const std::string& game_relative) {
  size_t start = 0;
  while (start <= game_relative.size()) {
    size_t end = game_relative.find('/', start);
    if (end == std::string::npos) end = game_relative.size();
    const std::string_view component(game_relative.data() + start, end - start);
    if ((start == 0 && component == kStagingFolderName) || EndsWith(component, kInflateSuffix)) return true;
    start = end + 1;
  }
  return false;
}

// The launcher's folder lies inside the game's, so two elements may name the
// same file through different roots; the comparison uses the game-relative
// form with the launcher's files below "launcher/". (The list holds the
// game's files first.)
bool HasRefusedFile(const std::vector<FileEntry>& files, std::string& why) {
  std::unordered_set<std::string_view> game_paths, launcher_paths;
  game_paths.reserve(files.size());
  for (const FileEntry& entry : files) {
    const bool game = entry.root == FileRoot::kGame;
    const std::string key = game ? entry.path : "launcher/" + entry.path;
    if (IsReservedPath(key)) {
      why = "file path is kept for the engine's own use: " + key;
      return true;
    }
    const bool twice = game ? !game_paths.insert(entry.path).second
                            : game_paths.count(key) > 0 || !launcher_paths.insert(entry.path).second;
    if (twice) {
      why = "file listed twice: " + key;
      return true;
    }
  }
  return false;
}

// The number of elements of a list text, to make room for them at once (a
// vector that grows holds its old and new room together for a moment).
size_t CountElements(const std::optional<std::string_view>& text) {
  if (!text) return 0;
  const std::string_view list = *text;
  size_t count = 0;
  size_t at = list.find('{');
  while (at != std::string_view::npos) {
    JsonTokenizer tokens(list, JsonMode::kLenient, at);
    const size_t object_end = tokens.ValueEnd();
    if (object_end == std::string_view::npos) break;
    ++count;
    at = list.find('{', object_end);
  }
  return count;
}

FileListResult ReadAnswer(std::string& body) {
  const AnswerLists lists = SplitAnswerLists(body);
  if (lists.outcome == AnswerLists::Outcome::kInvalid) {
    return Refuse(kErrorRepositoryAnswer, "repository answer is not a JSON object");
  }
  const bool split = lists.outcome == AnswerLists::Outcome::kSplit;
  Json::Value root;
  const bool parsed = ParseStrictJson(split ? lists.rest : body, root);
  if (!split) {
    // The tree holds all that is read from here on: the text's pages go
    // back to the system before the files are read out of the tree.
    body.clear();
    body.shrink_to_fit();
    platform::ReturnFreeMemory();
  }
  if (!parsed || !root.isObject()) return Refuse(kErrorRepositoryAnswer, "repository answer is not a JSON object");
  const Json::Value& result = root["result"];
  if (!result.isObject()) return Refuse(kErrorRepositoryAnswer, "repository answer has no result object");
  if (const int64_t error_code = AnswerErrorCode(result["error_code"]); error_code != 0) {
    return Refuse(kErrorRepositoryAnswer, "repository answered error code " + std::to_string(error_code));
  }
  const Json::Value& version_info = root["version_info"];
  if (!version_info.isObject() || version_info.empty()) {
    return Refuse(kErrorRepositoryAnswer, "repository answer has no version_info");
  }
  const bool has_launcher = root.isMember("launcher_version_info");
  const Json::Value& launcher_info = root["launcher_version_info"];
  const std::optional<std::string_view> game_text = ListText(version_info, lists.game);
  const std::optional<std::string_view> launcher_text = ListText(launcher_info, lists.launcher);
  FileListResult out;
  out.files.reserve(CountElements(game_text) + (has_launcher ? CountElements(launcher_text) : 0));
  if (!ReadFileArray(game_text, FileRoot::kGame, out.files, out.why)) {
    return Refuse(kErrorFileListRefused, "game files: " + out.why);
  }
  if (has_launcher &&
      (!launcher_info.isObject() || !ReadFileArray(launcher_text, FileRoot::kLauncher, out.files, out.why))) {
    return Refuse(kErrorFileListRefused, "launcher files: " + (out.why.empty() ? "not an object" : out.why));
  }
  // Neither the tree nor the text is needed for the last checks.
  Json::Value().swap(root);
  body.clear();
  body.shrink_to_fit();
  if (HasRefusedFile(out.files, out.why)) return Refuse(kErrorFileListRefused, out.why);
  out.files.shrink_to_fit();
  return out;
}

}  // namespace

bool NormalizeRelativePath(std::string_view path, std::string& normalized) {
  return framework::NormalizeRelativePath(path, normalized);
}

bool IsFetchableAddress(std::string_view url) {
  if (url.size() > kMaxAddressBytes) return false;
  for (char c : url) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
  }
  auto starts_with = [&](std::string_view prefix) {
    if (url.size() <= prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      char c = url[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != prefix[i]) return false;
    }
    return true;
  };
  return starts_with("http://") || starts_with("https://");
}

FileListResult ReadRepositoryAnswer(std::string body) {
  try {
    return ReadAnswer(body);
  } catch (const std::exception& e) {
    return Refuse(kErrorRepositoryAnswer, std::string("repository answer unreadable: ") + e.what());
  }
}

}  // namespace engine
