/*
 * Builds the repository-information answer and the refusals for bad requests, on top of two JSON
 * helpers that the other endpoints share. BuildRepositoryAnswer splits the game's files by root
 * into version_info and launcher_version_info through VersionInfo and FileElement.
 * CheckRepositoryRequest judges a body first, and BuildErrorAnswer turns its refusal into the
 * reply.
 */
#include "tools/publisher/repository_answer.h"

#include <json/json.h>

#include <memory>

namespace publisher {
namespace {

// Refusal codes of this service; any code other than 0 fails the request.
constexpr int kErrorBadRequest = 1;
constexpr int kErrorUnknownGame = 2;

Json::Value FileElement(const GameFile& file, const std::string& base_url) {
  Json::Value element(Json::objectValue);
  element["path"] = file.path;
  // url_path is appended to base_url as it stands, and base_url has no final '/', so url_path must
  // begin with '/' to form a usable address.
  element["url"] = base_url + file.url_path;
  element["sha256"] = file.sha256;
  element["compressed"] = file.compressed;
  // The served size is taken from the stored content itself, while the installed size comes from
  // the file record.
  element["repository_size"] = Json::UInt64{file.stored->Size()};
  element["repository_uncompress_size"] = Json::UInt64{file.installed_size};
  return element;
}

Json::Value VersionInfo(const DemoGame& game, FileRoot root, const RepositoryIdentity& identity,
                        const std::string& base_url) {
  Json::Value files(Json::arrayValue);
  for (const GameFile& file : game.files) {
    // Only files under the given root are listed; a root with no files yields an empty array,
    // written as "[]".
    if (file.root == root) files.append(FileElement(file, base_url));
  }
  Json::Value key_file(Json::objectValue);
  // The key-file list holds exactly one entry, the launcher path, for both roots.
  key_file["path"] = game.launcher_path;
  Json::Value key_files(Json::arrayValue);
  key_files.append(key_file);

  Json::Value info(Json::objectValue);
  // The numeric IDs are sent as decimal text, so game_id 55555 becomes "55555"; version_id is
  // copied as given.
  info["game_id"] = std::to_string(identity.game_id);
  info["branch_id"] = std::to_string(identity.branch_id);
  info["version_id"] = identity.version_id;
  // Both lists are embedded as compact JSON strings, not nested arrays, so a client must parse
  // each of them a second time.
  info["cos_repo_files"] = CompactJson(files);
  info["key_file_info"] = CompactJson(key_files);
  return info;
}

}  // namespace

bool ParseStrictJson(std::string_view text, Json::Value& out) {
  Json::CharReaderBuilder builder;
  // Strict mode rejects comments and any text after the root value, and it requires the root to be
  // an object or an array.
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  // The reader's error text is dropped; an exception thrown while parsing also ends as false.
  try {
    return reader->parse(text.data(), text.data() + text.size(), &out, &errors);
  } catch (const std::exception&) {
    return false;
  }
}

std::string CompactJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

std::string BuildRepositoryAnswer(const DemoGame& game, const RepositoryIdentity& identity,
                                  const std::string& base_url) {
  Json::Value root(Json::objectValue);
  root["result"]["error_code"] = 0;
  root["version_info"] = VersionInfo(game, FileRoot::kGame, identity, base_url);
  root["launcher_version_info"] = VersionInfo(game, FileRoot::kLauncher, identity, base_url);
  return CompactJson(root);
}

RequestRefusal CheckRepositoryRequest(std::string_view body, const RepositoryIdentity& identity) {
  Json::Value request;
  if (!ParseStrictJson(body, request) || !request.isObject()) {
    return {kErrorBadRequest, "the request body is not a JSON object"};
  }
  const Json::Value& game_id = request["game_id"];
  const Json::Value& branch_id = request["branch_id"];
  // Only game_id must match the identity; branch_id need only be an int. A game_id of -1 or 1.5
  // fails isUInt64 and counts as a bad request, not as an unknown game.
  if (!game_id.isUInt64() || !branch_id.isInt()) {
    return {kErrorBadRequest, "the request has no numeric game_id and branch_id"};
  }
  if (game_id.asUInt64() != identity.game_id) {
    return {kErrorUnknownGame, "unknown game " + std::to_string(game_id.asUInt64())};
  }
  // The default refusal, with error code 0 and no message, marks a good request.
  return {};
}

std::string BuildErrorAnswer(const RequestRefusal& refusal) {
  Json::Value root(Json::objectValue);
  root["result"]["error_code"] = refusal.error_code;
  root["result"]["error_msg"] = refusal.message;
  return CompactJson(root);
}

}  // namespace publisher
