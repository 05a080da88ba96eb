/*
 * Runs a staging file through zlib in 256 KiB pieces, writing each piece and hashing it as it
 * goes. It fails on damaged data, on output beyond the listed size, or on a write error. At the
 * end it compares the stream's end, the written size and the digest with the listing. It looks at
 * the stop request before each read and after each write.
 */
#include "engine/staged_inflate.h"

#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>

namespace engine {

namespace {

constexpr size_t kInflateChunk = 256 * 1024;

std::string Reason(int error) { return std::generic_category().message(error); }

}  // namespace

InstallOutcome Inflate(std::FILE* in, std::FILE* out, const FileEntry& entry, InflateBuffers& buffers,
                       Sha256Hasher& hasher, const SessionControl& control) {
  z_stream stream{};
  // 15 + 32: a zlib or gzip stream, told apart by its header.
  if (inflateInit2(&stream, 15 + 32) != Z_OK) return InstallOutcome::Failure(kErrorInternal, "inflate not available");
  // inflateEnd runs on every return once the initialisation has succeeded.
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&stream, inflateEnd);
  // Made on the first call and reused for later files through `buffers`.
  if (!buffers.input) buffers.input.reset(new unsigned char[kInflateChunk]);
  if (!buffers.output) buffers.output.reset(new unsigned char[kInflateChunk]);
  unsigned char* const input = buffers.input.get();
  unsigned char* const output = buffers.output.get();
  hasher.Reset();
  uint64_t written = 0;
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    if (control.stop.load()) return InstallOutcome::Stopped();
    stream.avail_in = static_cast<uInt>(std::fread(input, 1, kInflateChunk, in));
    stream.next_in = input;
    // An empty read ends the loop. A stream that is cut short leaves status short of Z_STREAM_END
    // and fails at the final check.
    if (stream.avail_in == 0) break;
    // The loop drains output for as long as a piece fills the whole buffer. Z_BUF_ERROR only means
    // that no progress was possible with this input.
    do {
      stream.avail_out = static_cast<uInt>(kInflateChunk);
      stream.next_out = output;
      status = inflate(&stream, Z_NO_FLUSH);
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
        return InstallOutcome::Failure(kErrorVerification, "damaged compressed data: " + entry.path);
      }
      const size_t produced = kInflateChunk - stream.avail_out;
      // written never exceeds uncompressed_size, so the subtraction cannot wrap. For example, with
      // 1000 listed, 900 written and 200 produced, it fails before writing.
      if (produced > entry.uncompressed_size - written) {
        return InstallOutcome::Failure(kErrorVerification, "inflates beyond the listed size: " + entry.path);
      }
      if (std::fwrite(output, 1, produced, out) != produced) {
        return InstallOutcome::Failure(kErrorInstallFile, "cannot write " + entry.path + " (" + Reason(errno) + ")");
      }
      hasher.Update(output, produced);
      written += produced;
      if (control.stop.load()) return InstallOutcome::Stopped();
    } while (stream.avail_out == 0 && status != Z_STREAM_END);
  }
  if (std::ferror(in))
    return InstallOutcome::Failure(kErrorInstallFile, "cannot read the staging file of " + entry.path);
  // Bytes still buffered are flushed here, so a late write error surfaces before the content is
  // accepted.
  if (std::fflush(out) != 0) {
    return InstallOutcome::Failure(kErrorInstallFile, "cannot write " + entry.path + " (" + Reason(errno) + ")");
  }
  // A failed hash gives no digest, which never equals the listed one.
  if (status != Z_STREAM_END || written != entry.uncompressed_size || hasher.Finish() != entry.sha256) {
    return InstallOutcome::Failure(kErrorVerification, "inflated file differs from the listed one: " + entry.path);
  }
  return InstallOutcome();
}

}  // namespace engine
