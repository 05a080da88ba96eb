#include "kit/graphics/jpeg_reader.h"

// jpeglib.h needs FILE and size_t declared before it.
#include <cstddef>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <bit>
#include <csetjmp>

#include "kit/graphics/image_decode.h"

namespace kit {
namespace {

// Upstream's own bound for images from outside (its fuzzers and TurboJPEG's
// scan limit): no real image needs more scans.
constexpr int kMostScans = 500;

struct ErrorJump {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// The library's default handlers print to standard error and exit the
// process; a damaged image is only refused.
[[noreturn]] void OnError(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1); }
void OnMessage(j_common_ptr, int) {}
void OnOutputMessage(j_common_ptr) {}

void WatchScans(j_common_ptr info) {
  if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMostScans) {
    info->err->msg_code = JERR_NOT_COMPILED;
    info->err->error_exit(info);
  }
}

constexpr J_COLOR_SPACE kArgb32Space = std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;

// Runs between setjmp and the library's longjmp: nothing here may need
// destroying.
bool ReadRows(jpeg_decompress_struct& info, PixelTarget& target) {
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
  const long long pixels = static_cast<long long>(info.image_width) * info.image_height;
  if (pixels == 0 || pixels > kLargestImagePixels) return false;
  info.out_color_space = kArgb32Space;
  if (!jpeg_start_decompress(&info)) return false;
  if (info.output_width != info.image_width || info.output_height != info.image_height || info.output_components != 4) {
    return false;
  }
  const PixelRows rows = target.Allocate(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
  if (rows.first == nullptr) return false;
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = rows.first + info.output_scanline * rows.stride;
    if (jpeg_read_scanlines(&info, &row, 1) != 1) return false;
  }
  return true;
}

// The library's state with the error and progress handlers it calls; it
// lives in the caller's frame of the function that sets the jump, so that
// nothing is left indeterminate by the longjmp.
struct Decompression {
  jpeg_decompress_struct info{};
  ErrorJump errors{};
  jpeg_progress_mgr progress{};
};

bool Decode(std::string_view bytes, Decompression& decompression, PixelTarget& target) {
  jpeg_decompress_struct& info = decompression.info;
  info.err = jpeg_std_error(&decompression.errors.manager);
  decompression.errors.manager.error_exit = OnError;
  decompression.errors.manager.emit_message = OnMessage;
  decompression.errors.manager.output_message = OnOutputMessage;
  decompression.progress.progress_monitor = WatchScans;
  if (setjmp(decompression.errors.jump) != 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  info.progress = &decompression.progress;
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  const bool read = ReadRows(info, target);
  // Ends the decompression without reading to the end of the image.
  jpeg_destroy_decompress(&info);
  return read;
}

}  // namespace

bool IsJpegData(std::string_view bytes) {
  return bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
         static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF;
}

bool ReadJpeg(std::string_view bytes, PixelTarget& target) {
  if (!IsJpegData(bytes)) return false;
  Decompression decompression;
  return Decode(bytes, decompression, target);
}

}  // namespace kit
