/*
 * BuildDemoGame turns the settings into GameFile entries. It first adds the data files, whose
 * bytes are generated from one LetterPool shared through the seed, and then adds the launcher
 * program read from disk. AddFile hashes each file's installed bytes, zlib-compresses them when
 * asked, and records the file's index under its URL path; FindByUrlPath looks files up through
 * that map.
 */
#include "tools/publisher/demo_game.h"

#include <zlib.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "tools/publisher/sha256_hex.h"

namespace publisher {
namespace {

// Hashing reads 1 MiB at a time so generated content is never held whole; compression, by
// contrast, reads all bytes at once through AllBytes.
constexpr size_t kHashPiece = 1 << 20;

std::string DataFilePath(uint64_t number) {
  std::string digits = std::to_string(number);
  // Pads to four digits: 7 gives "data/0007.dat", while 12345 keeps all five digits.
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return "data/" + digits + ".dat";
}

std::string AllBytes(const FileContent& content) {
  std::string bytes(content.Size(), '\0');
  content.Read(0, bytes.size(), bytes.data());
  return bytes;
}

std::string HashOf(const FileContent& content) {
  Sha256Hex hasher;
  std::string piece;
  // The offset advances by the piece just read; empty content hashes no input at all.
  for (uint64_t offset = 0; offset < content.Size(); offset += piece.size()) {
    piece.resize(std::min<uint64_t>(kHashPiece, content.Size() - offset));
    content.Read(offset, piece.size(), piece.data());
    hasher.Add(piece);
  }
  return hasher.Finish();
}

bool Compress(const std::string& bytes, std::string& out) {
  // compressBound is the worst-case output size; the buffer is shrunk to the real length
  // afterwards.
  uLongf length = compressBound(bytes.size());
  out.resize(length);
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(bytes.data()),
                bytes.size(), Z_DEFAULT_COMPRESSION) != Z_OK) {
    return false;
  }
  out.resize(length);
  return true;
}

// Stores `installed` as the file's bytes, compressed when asked.
bool AddFile(DemoGame& game, FileRoot root, std::string path, std::shared_ptr<const FileContent> installed,
             bool compressed, std::string& why) {
  GameFile file;
  file.root = root;
  file.url_path = (root == FileRoot::kGame ? "/files/game/" : "/files/launcher/") + path;
  file.path = std::move(path);
  file.installed_size = installed->Size();
  // The hash and size describe the installed bytes, taken before any compression.
  file.sha256 = HashOf(*installed);
  file.compressed = compressed;
  if (compressed) {
    std::string packed;
    if (!Compress(AllBytes(*installed), packed)) {
      why = "cannot compress " + file.path;
      return false;
    }
    file.stored = std::make_shared<MemoryContent>(std::move(packed));
  } else {
    file.stored = std::move(installed);
  }
  // The index is recorded before push_back, so it equals the new element's position.
  game.by_url_path[file.url_path] = game.files.size();
  game.files.push_back(std::move(file));
  return true;
}

bool ReadProgram(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

const GameFile* DemoGame::FindByUrlPath(const std::string& url_path) const {
  const auto found = by_url_path.find(url_path);
  return found == by_url_path.end() ? nullptr : &files[found->second];
}

std::vector<uint64_t> MixedFileSizes(uint64_t seed, uint64_t count, uint64_t total) {
  std::vector<uint64_t> weights(count);
  uint64_t weight_sum = 0;
  for (uint64_t i = 0; i < count; ++i) {
    // `% 10` picks an exponent from 0 to 9, so each weight is a power of two from 1 to 512.
    weights[i] = uint64_t{1} << (MixBits(seed * 31 + i) % 10);
    weight_sum += weights[i];
  }
  std::vector<uint64_t> sizes(count);
  uint64_t given = 0;
  for (uint64_t i = 0; i < count; ++i) {
    // total * weight / sum without overflow for any total.
    sizes[i] = total / weight_sum * weights[i] + total % weight_sum * weights[i] / weight_sum;
    given += sizes[i];
  }
  // Rounding loss goes to the last file; with count 0 the result is empty.
  if (count > 0) sizes[count - 1] += total - given;
  return sizes;
}

bool BuildDemoGame(const DemoGameSettings& settings, DemoGame& game, std::string& why) {
  // Reset first; on failure `game` keeps the files added before the error.
  game = DemoGame();
  // Explicit sizes, when given, override both file_count and total_bytes.
  const std::vector<uint64_t> sizes = settings.file_sizes.empty()
                                          ? MixedFileSizes(settings.seed, settings.file_count, settings.total_bytes)
                                          : settings.file_sizes;
  const auto pool = std::make_shared<const LetterPool>(settings.seed);
  for (uint64_t i = 0; i < sizes.size(); ++i) {
    const bool compressed =
        settings.store == StoreMode::kCompressed || (settings.store == StoreMode::kMixed && i % 2 == 1);
    auto content = std::make_shared<GeneratedContent>(pool, i, sizes[i]);
    if (!AddFile(game, FileRoot::kGame, DataFilePath(i), std::move(content), compressed, why)) return false;
  }
  std::string program;
  if (!ReadProgram(settings.launcher_program, program)) {
    why = "cannot read the launcher program " + settings.launcher_program;
    return false;
  }
  if (!AddFile(game, FileRoot::kLauncher, settings.launcher_name, std::make_shared<MemoryContent>(std::move(program)),
               settings.store != StoreMode::kPlain, why)) {
    return false;
  }
  game.launcher_path = settings.launcher_name;
  return true;
}

}  // namespace publisher
