// A compressed staging file as the download engine inflates it into place:
// it accepts the file only when the inflated bytes are exactly the listed
// size and SHA-256, and then writes exactly those bytes; a whole stream
// listed as it inflates is accepted. The input's first byte picks how the
// listing differs from what the rest inflates to (not at all, one byte more,
// one byte less, another digest); the rest is the staging file.
#include <openssl/evp.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "engine/file_list.h"
#include "engine/installer.h"
#include "engine/session_control.h"
#include "engine/sha256_hasher.h"
#include "engine/staged_inflate.h"
#include "fuzz_files.h"

namespace {

// Beyond this the input is a bomb the listing could not name anyway.
constexpr size_t kReferenceLimit = 64u << 20;

enum Listing { kAsInflated, kOneMore, kOneLess, kOtherDigest, kListings };

struct Reference {
  std::string bytes;
  bool whole = false;  // the stream ended
  bool too_large = false;
};

// The first stream of `file` inflated in one go, as the format says: zlib or
// gzip, anything after its end ignored.
Reference InflateReference(std::string_view file) {
  Reference reference;
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 32) != Z_OK) std::abort();
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file.data()));
  stream.avail_in = static_cast<uInt>(file.size());
  unsigned char piece[64 * 1024];
  int status = Z_OK;
  do {
    stream.next_out = piece;
    stream.avail_out = sizeof piece;
    status = inflate(&stream, Z_NO_FLUSH);
    reference.bytes.append(reinterpret_cast<const char*>(piece), sizeof piece - stream.avail_out);
    if (reference.bytes.size() > kReferenceLimit) reference.too_large = true;
  } while (status == Z_OK && stream.avail_out == 0 && !reference.too_large);
  reference.whole = status == Z_STREAM_END;
  inflateEnd(&stream);
  return reference;
}

engine::Sha256Digest DigestOf(std::string_view bytes) {
  engine::Sha256Digest digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) std::abort();
  return digest;
}

engine::FileEntry ListingOf(const Reference& reference, Listing listing, uint64_t stored_size) {
  engine::FileEntry entry;
  entry.compressed = true;
  entry.path = "data/file.bin";
  entry.size = stored_size;
  entry.uncompressed_size = reference.bytes.size();
  entry.sha256 = DigestOf(reference.bytes);
  if (listing == kOneMore) entry.uncompressed_size += 1;
  if (listing == kOneLess) entry.uncompressed_size -= 1;  // never chosen for an empty file
  if (listing == kOtherDigest) entry.sha256[0] ^= 1;
  return entry;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view file = FuzzBytes(data + 1, size - 1);
  const Reference reference = InflateReference(file);
  if (reference.too_large) return 0;
  Listing listing = static_cast<Listing>(data[0] % kListings);
  if (listing == kOneLess && reference.bytes.empty()) listing = kOneMore;
  const engine::FileEntry entry = ListingOf(reference, listing, file.size());

  const std::string staged = FuzzFolder() + "/staged.part";
  const std::string inflated = FuzzFolder() + "/file.bin.skiffet-inflate";
  WriteFuzzFile(staged, file);
  std::FILE* in = std::fopen(staged.c_str(), "rb");
  std::FILE* out = std::fopen(inflated.c_str(), "wb");
  if (in == nullptr || out == nullptr) std::abort();
  engine::InflateBuffers buffers;
  engine::Sha256Hasher hasher;
  engine::SessionControl control;
  const engine::InstallOutcome outcome = engine::Inflate(in, out, entry, buffers, hasher, control);
  std::fclose(in);
  if (std::fclose(out) != 0) std::abort();

  if (outcome.stopped) std::abort();
  const bool accepted = outcome.error == engine::kErrorNone;
  if (!accepted && outcome.error != engine::kErrorVerification) std::abort();
  if (accepted && (listing != kAsInflated || !reference.whole)) std::abort();
  if (accepted && ReadWhole(inflated) != reference.bytes) std::abort();
  if (listing == kAsInflated && reference.whole && !accepted) std::abort();
  return 0;
}
