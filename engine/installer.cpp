#include "engine/installer.h"

#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "engine/file_downloader.h"
#include "engine/host_services.h"
#include "engine/install_script.h"
#include "engine/sha256_hasher.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

constexpr size_t kInflateChunk = 256 * 1024;

InstallOutcome Failure(ErrorCode error, std::string why) {
  InstallOutcome outcome;
  outcome.error = error;
  outcome.why = std::move(why);
  return outcome;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Inflates `source` into `target`, which it creates; checks the listed size
// and SHA-256 of the output.
InstallOutcome Inflate(const std::string& source, const std::string& target, const FileEntry& entry) {
  FileHandle in(std::fopen(source.c_str(), "rb"));
  FileHandle out(std::fopen(target.c_str(), "wb"));
  if (!in || !out) return Failure(kErrorInstallFile, "cannot open for inflating: " + entry.path);
  z_stream stream{};
  // 15 + 32: a zlib or gzip stream, told apart by its header.
  if (inflateInit2(&stream, 15 + 32) != Z_OK) return Failure(kErrorInternal, "inflate not available");
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&stream, inflateEnd);
  std::vector<unsigned char> input(kInflateChunk), output(kInflateChunk);
  Sha256Hasher hasher;
  uint64_t written = 0;
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    stream.avail_in = static_cast<uInt>(std::fread(input.data(), 1, input.size(), in.get()));
    stream.next_in = input.data();
    if (stream.avail_in == 0) break;
    do {
      stream.avail_out = static_cast<uInt>(output.size());
      stream.next_out = output.data();
      status = inflate(&stream, Z_NO_FLUSH);
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
        return Failure(kErrorVerification, "damaged compressed data: " + entry.path);
      }
      const size_t produced = output.size() - stream.avail_out;
      if (produced > entry.uncompressed_size - written) {
        return Failure(kErrorVerification, "inflates beyond the listed size: " + entry.path);
      }
      if (std::fwrite(output.data(), 1, produced, out.get()) != produced) {
        return Failure(kErrorInstallFile, "cannot write " + entry.path);
      }
      hasher.Update(output.data(), produced);
      written += produced;
    } while (stream.avail_out == 0 && status != Z_STREAM_END);
  }
  if (std::ferror(in.get())) return Failure(kErrorInstallFile, "cannot read the staging file of " + entry.path);
  if (std::fclose(out.release()) != 0) return Failure(kErrorInstallFile, "cannot write " + entry.path);
  if (status != Z_STREAM_END || written != entry.uncompressed_size || hasher.FinishHex() != entry.sha256) {
    return Failure(kErrorVerification, "inflated file differs from the listed one: " + entry.path);
  }
  return InstallOutcome();
}

InstallOutcome PlaceFile(const FileEntry& entry, const InstallFolders& folders) {
  const std::string staged = folders.staging + "/" + StagingKey(entry) + ".done";
  const fs::path target = fs::path(RootFolder(entry, folders)) / entry.path;
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  if (entry.compressed) {
    const std::string part = target.string() + ".skiffet-inflate";
    InstallOutcome outcome = Inflate(staged, part, entry);
    if (outcome.error == kErrorNone) {
      fs::rename(part, target, error);
      if (error) outcome = Failure(kErrorInstallFile, "cannot move into place: " + entry.path);
    }
    if (outcome.error != kErrorNone) fs::remove(part, error);
    // Bytes that do not inflate to the listed file are fetched anew next time.
    if (outcome.error == kErrorVerification) fs::remove(staged, error);
    return outcome;
  }
  const auto size = fs::file_size(staged, error);
  if (error || size != entry.size) return Failure(kErrorVerification, "staging file has the wrong size: " + entry.path);
  fs::rename(staged, target, error);
  if (error) return Failure(kErrorInstallFile, "cannot move into place: " + entry.path + " (" + error.message() + ")");
  return InstallOutcome();
}

InstallOutcome ApplyScript(const std::string& text, const InstallFolders& folders) {
  InstallScript script;
  std::string why;
  if (!ParseInstallScript(text, script, why)) return Failure(kErrorInstallScript, why);
  for (const RegistryEntry& entry : script.registry) {
    const bool written = entry.is_integer
                             ? SetRegistryInteger(entry.key_path, entry.name, entry.integer)
                             : SetRegistryText(entry.key_path, entry.name, ExpandInstallDir(entry.text, folders.game));
    if (!written) return Failure(kErrorRegistry, "cannot write registry value " + entry.name);
  }
  for (const std::string& path : script.executables) {
    const fs::path file = fs::path(folders.game) / path;
    std::error_code error;
    const fs::perms perms = fs::status(file, error).permissions();
    if (error || !fs::is_regular_file(file, error)) {
      LogError("install script names a missing executable: " + path);
      continue;
    }
    fs::perms add = fs::perms::owner_exec;
    if ((perms & fs::perms::group_read) != fs::perms::none) add |= fs::perms::group_exec;
    if ((perms & fs::perms::others_read) != fs::perms::none) add |= fs::perms::others_exec;
    fs::permissions(file, add, fs::perm_options::add, error);
    if (error) return Failure(kErrorInstallFile, "cannot make executable: " + path);
  }
  return InstallOutcome();
}

}  // namespace

const std::string& RootFolder(const FileEntry& entry, const InstallFolders& folders) {
  return entry.root == FileRoot::kGame ? folders.game : folders.launcher;
}

InstallOutcome InstallFiles(const std::vector<FileEntry>& files, const InstallFolders& folders,
                            const std::string& install_script, const SessionControl& control) {
  // Refused before any file moves, so that a bad script leaves no half install.
  InstallScript script;
  std::string why;
  if (!ParseInstallScript(install_script, script, why)) return Failure(kErrorInstallScript, why);
  for (const FileEntry& entry : files) {
    if (control.stop.load()) {
      InstallOutcome stopped;
      stopped.stopped = true;
      return stopped;
    }
    InstallOutcome outcome = PlaceFile(entry, folders);
    if (outcome.error != kErrorNone) return outcome;
  }
  InstallOutcome outcome = ApplyScript(install_script, folders);
  if (outcome.error != kErrorNone) return outcome;
  std::error_code error;
  fs::remove_all(folders.staging, error);
  if (error) return Failure(kErrorStagingFolder, "cannot remove the staging folder");
  return outcome;
}

}  // namespace engine
