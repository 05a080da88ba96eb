#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "kit/graphics/icon_file.h"
#include "kit/graphics/image_decode.h"
#include "kit/paint_manager.h"

namespace {

void PutBigEndian(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

void PutChunk(std::string& png, const char* type, const std::string& data) {
  PutBigEndian(png, static_cast<uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  png += body;
  PutBigEndian(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// A valid RGBA PNG of width x height transparent pixels. Its rows of zeros
// compress to almost nothing, so a large one is a small file (an image bomb).
std::string BlankPng(uint32_t width, uint32_t height) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  PutBigEndian(header, width);
  PutBigEndian(header, height);
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, no interlace
  PutChunk(png, "IHDR", header);
  z_stream stream{};
  deflateInit(&stream, Z_BEST_SPEED);
  const std::string row(1 + static_cast<size_t>(width) * 4, '\0');  // filter byte 0, then the pixels
  std::string compressed;
  char buffer[1 << 16];
  for (uint32_t y = 0; y < height; ++y) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
    stream.avail_in = static_cast<uInt>(row.size());
    const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof(buffer);
      deflate(&stream, flush);
      compressed.append(buffer, sizeof(buffer) - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  PutChunk(png, "IDAT", compressed);
  PutChunk(png, "IEND", "");
  return png;
}

// A solid red PNG drawn by cairo.
std::string WriteRedPng(const TempFolder& folder, const char* name) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  const std::string path = folder.Path(name);
  cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
  return path;
}

uint32_t PixelAt(cairo_surface_t* surface, int x, int y) {
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  return reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(surface))[x];
}

// A control may be far larger than its window (and than any image cairo can
// hold); its background image is still drawn where the control is seen.
TEST(Images, AControlOfAnySizeDrawsItsImage) {
  TempFolder folder;
  WriteRedPng(folder, "red.png");
  kit::Resources resources;
  resources.UseFolder(folder.path());
  for (const char* size : {"200,100", "20000,20000", "40000,40"}) {
    SCOPED_TRACE(size);
    kit::CPaintManagerUI manager;
    manager.SetResources(&resources);
    const std::string skin = std::string(R"(<Window size="100,50"><Container><Control float="true" pos="0,0,)") +
                             size + R"(" bkimage="red.png"/></Container></Window>)";
    ASSERT_TRUE(manager.LoadSkinFromText(skin));
    manager.Render();
    EXPECT_EQ(PixelAt(manager.GetSurface(), 10, 10), 0xFFFF0000u);
  }
}

// Images are refused by the size they declare before they are decoded: an
// image bomb in the skin, the icon file or the head-image cache takes no memory.
TEST(ImagesDeathTest, AnImageDeclaringAHugeSizeIsRefusedWithoutTakingMemory) {
  TempFolder folder;
  const std::string small = BlankPng(64, 64);
  const std::string bomb = BlankPng(6000, 6000);  // 144 MB of pixels in a file of about 140 KB
  ASSERT_LT(bomb.size(), 1u << 20);
  folder.WriteFile("small.png", small);
  folder.WriteFile("bomb.png", bomb);
  kit::Resources resources;
  resources.UseFolder(folder.path());
  EXPECT_EXIT(
      {
        kit::CPaintManagerUI manager;
        manager.SetResources(&resources);
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        const bool small_read = manager.HasImage("small.png");
        const bool bomb_refused = !manager.HasImage("bomb.png") && !manager.HasImage(folder.Path("bomb.png"));
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        std::exit(small_read && bomb_refused && after.ru_maxrss - before.ru_maxrss < 64 * 1024 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");

  // An icon file whose entry is such a PNG.
  auto icon_of = [](const std::string& png) {
    std::string ico("\0\0\1\0\1\0", 6);
    ico += std::string("\0\0\0\0\1\0\x20\0", 8);
    for (uint32_t value : {static_cast<uint32_t>(png.size()), 22u}) {
      for (int i = 0; i < 4; ++i) ico += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return ico + png;
  };
  EXPECT_TRUE(kit::DecodeIcon(icon_of(small), 32).has_value());
  EXPECT_FALSE(kit::DecodeIcon(icon_of(bomb), 32).has_value());
}

// 2 x 2 red pixels in a format of the stb writers.
std::string Written(int (*write)(stbi_write_func*, void*, int, int, int, const void*), int channels = 3) {
  const unsigned char red[2 * 2 * 3] = {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0};
  const unsigned char gray[2 * 2] = {200, 200, 200, 200};
  std::string out;
  auto append = [](void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<char*>(data), size);
  };
  write(append, &out, 2, 2, channels, channels == 1 ? gray : red);
  return out;
}

// Only PNG and JPEG are decoded: no skin, icon or head image comes in
// another format. Bytes of no known signature are refused: a full decoder
// takes such bytes as a headerless TGA, and 17 of them become a 4096 x 4096
// image.
TEST(Images, OnlyPngAndJpegAreDecoded) {
  const std::string tga_like("\0\0\x02\0\0\0\0\0\0\0\0\0\0\x10\0\x10\x18", 17);
  int full_width = 0, full_height = 0, full_channels = 0;
  ASSERT_EQ(stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(tga_like.data()), 17, &full_width, &full_height,
                                  &full_channels), 1)
      << "the fixture is what the full decoder accepts";
  ASSERT_EQ(full_width, 4096);

  // A 1 x 1 GIF whose one pixel is palette entry 0, red.
  const std::string gif("GIF89a\x01\0\x01\0\x80\0\0\xFF\0\0\0\0\0,\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0;", 35);
  struct Case {
    const char* what;
    std::string bytes;
    uint32_t pixel;  // the first one, straight alpha; 0: refused
  };
  const Case cases[] = {
      {"png", Written([](stbi_write_func* f, void* c, int w, int h, int n, const void* d) {
         return stbi_write_png_to_func(f, c, w, h, n, d, 0);
       }),
       0xFFFF0000u},
      {"jpeg", Written([](stbi_write_func* f, void* c, int w, int h, int n, const void* d) {
         return stbi_write_jpg_to_func(f, c, w, h, n, d, 90);
       }),
       0xFFFF0000u},
      {"gray jpeg",
       Written([](stbi_write_func* f, void* c, int w, int h, int n,
                  const void* d) { return stbi_write_jpg_to_func(f, c, w, h, n, d, 90); },
               1),
       0xFFC8C8C8u},
      {"bmp", Written(stbi_write_bmp_to_func), 0},
      {"gif", gif, 0},
      {"17 bytes of no format", tga_like, 0},
      {"a real tga", Written(stbi_write_tga_to_func), 0},
      {"pnm", std::string("P6 2 2 255\n") + std::string(12, '\x7F'), 0},
      {"a png signature alone", std::string("\x89PNG\r\n\x1a\n", 8), 0},
      {"a jpeg start alone", std::string("\xFF\xD8\xFF", 3), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<kit::ArgbImage> image = kit::DecodeImageArgb(c.bytes);
    cairo_surface_t* surface = kit::DecodeImageSurface(c.bytes);
    if (c.pixel == 0) {
      EXPECT_FALSE(image.has_value());
      EXPECT_EQ(surface, nullptr);
      continue;
    }
    ASSERT_TRUE(image.has_value());
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(cairo_image_surface_get_width(surface), 2);
    // JPEG is lossy: each channel within a few steps.
    for (const uint32_t pixel : {image->pixels[0], PixelAt(surface, 0, 0)}) {
      for (int shift = 0; shift < 32; shift += 8) {
        EXPECT_NEAR(static_cast<int>((pixel >> shift) & 0xFF), static_cast<int>((c.pixel >> shift) & 0xFF), 3)
            << std::hex << pixel;
      }
    }
    cairo_surface_destroy(surface);
  }
}

// ---- PNG files of every kind, written here byte by byte ----

struct PngLayout {
  uint32_t width;
  uint32_t height;
  int color_type;  // 0 gray, 2 RGB, 3 palette, 4 gray and alpha, 6 RGBA
  int bit_depth;
  bool interlaced;
};

// The scanlines as the file stores them: each pass of an interlaced image in
// turn (passes of no pixels left out), each row a filter byte 0 and its
// pixels' samples, samples below 8 bits packed from the high bit.
std::string RawScanlines(const PngLayout& layout, const std::function<std::string(uint32_t, uint32_t)>& samples) {
  struct Pass {
    uint32_t x0, y0, dx, dy;
  };
  static const Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  static const Pass kWhole[] = {{0, 0, 1, 1}};
  std::string raw;
  for (const Pass& pass : layout.interlaced ? std::span<const Pass>(kAdam7) : std::span<const Pass>(kWhole)) {
    if (pass.x0 >= layout.width || pass.y0 >= layout.height) continue;
    for (uint32_t y = pass.y0; y < layout.height; y += pass.dy) {
      raw += '\0';
      uint32_t bits = 0;
      int bit_count = 0;
      for (uint32_t x = pass.x0; x < layout.width; x += pass.dx) {
        const std::string pixel = samples(x, y);
        if (layout.bit_depth >= 8) {
          raw += pixel;
          continue;
        }
        bits = (bits << layout.bit_depth) | static_cast<unsigned char>(pixel[0]);
        bit_count += layout.bit_depth;
        if (bit_count == 8) {
          raw += static_cast<char>(bits);
          bits = 0;
          bit_count = 0;
        }
      }
      if (bit_count > 0) raw += static_cast<char>(bits << (8 - bit_count));
    }
  }
  return raw;
}

// The zlib stream of `raw` followed by `extra_zeros` zero bytes, made in
// pieces of a mebibyte that are each compressed once: a file of a few
// megabytes may inflate to gigabytes.
std::string ZlibWithTrailingZeros(const std::string& raw, uint64_t extra_zeros) {
  const std::string zeros(1 << 20, '\0');
  z_stream stream{};
  deflateInit(&stream, Z_BEST_COMPRESSION);
  std::string out;
  auto run = [&](const std::string& in, size_t size, int flush) {
    std::string piece;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream.avail_in = static_cast<uInt>(size);
    char buffer[1 << 16];
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof(buffer);
      deflate(&stream, flush);
      piece.append(buffer, sizeof(buffer) - stream.avail_out);
    } while (stream.avail_out == 0);
    return piece;
  };
  out += run(raw, raw.size(), Z_FULL_FLUSH);
  uint64_t left = extra_zeros;
  std::string zero_piece;  // after a full flush the same input compresses to the same bytes
  while (left >= zeros.size()) {
    if (zero_piece.empty()) zero_piece = run(zeros, zeros.size(), Z_FULL_FLUSH);
    out += zero_piece;
    left -= zeros.size();
  }
  out += run(zeros, left, Z_FINISH);
  deflateEnd(&stream);
  // The check value of everything, which the pieces repeated above did not feed.
  uLong check = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(raw.data()), raw.size());
  const uLong zeros_check = ((extra_zeros % 65521) << 16) | 1;
  check = adler32_combine(check, zeros_check, static_cast<z_off_t>(extra_zeros));
  out.resize(out.size() - 4);
  PutBigEndian(out, static_cast<uint32_t>(check));
  return out;
}

std::string PngFile(const PngLayout& layout, const std::function<std::string(uint32_t, uint32_t)>& samples,
                    const std::string& palette = "", const std::string& transparency = "", uint64_t extra_zeros = 0) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  PutBigEndian(header, layout.width);
  PutBigEndian(header, layout.height);
  header += static_cast<char>(layout.bit_depth);
  header += static_cast<char>(layout.color_type);
  header += std::string("\0\0", 2);
  header += static_cast<char>(layout.interlaced ? 1 : 0);
  PutChunk(png, "IHDR", header);
  if (!palette.empty()) PutChunk(png, "PLTE", palette);
  if (!transparency.empty()) PutChunk(png, "tRNS", transparency);
  PutChunk(png, "IDAT", ZlibWithTrailingZeros(RawScanlines(layout, samples), extra_zeros));
  PutChunk(png, "IEND", "");
  return png;
}

// The test images' pixels, straight alpha, each pixel's channels distinct.
uint32_t SourcePixel(uint32_t x, uint32_t y) {
  static const uint32_t kAlphas[] = {255, 128, 0, 77, 1, 254};
  const uint32_t r = (37 * x + 11 * y + 5) & 0xFF;
  const uint32_t g = (13 * x + 71 * y + 90) & 0xFF;
  const uint32_t b = (200 + 29 * x + 3 * y) & 0xFF;
  return (kAlphas[(x + 2 * y) % 6] << 24) | (r << 16) | (g << 8) | b;
}

std::string Bytes(std::initializer_list<uint32_t> values) {
  std::string bytes;
  for (const uint32_t value : values) bytes += static_cast<char>(value);
  return bytes;
}

uint32_t Channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

uint32_t Premultiplied(uint32_t pixel) {
  const uint32_t a = pixel >> 24;
  auto times_alpha = [a](uint32_t c) { return (c * a + 127) / 255; };
  return (a << 24) | (times_alpha(Channel(pixel, 16)) << 16) | (times_alpha(Channel(pixel, 8)) << 8) |
         times_alpha(Channel(pixel, 0));
}

struct PngKind {
  const char* name;
  PngLayout layout;
  std::function<std::string(uint32_t, uint32_t)> samples;
  std::function<uint32_t(uint32_t, uint32_t)> expected;  // straight alpha
  std::string palette;
  std::string transparency;
};

// Every colour type, depth and interlacing a PNG may have arrives as
// cairo's words, premultiplied for drawing and straight for icons.
TEST(Images, EveryKindOfPngArrivesInCairosLayout) {
  auto source = [](uint32_t x, uint32_t y) { return SourcePixel(x, y); };
  auto rgba = [](uint32_t x, uint32_t y) {
    const uint32_t p = SourcePixel(x, y);
    return Bytes({Channel(p, 16), Channel(p, 8), Channel(p, 0), Channel(p, 24)});
  };
  auto rgb = [](uint32_t x, uint32_t y) {
    const uint32_t p = SourcePixel(x, y);
    return Bytes({Channel(p, 16), Channel(p, 8), Channel(p, 0)});
  };
  auto opaque = [](uint32_t x, uint32_t y) { return SourcePixel(x, y) | 0xFF000000u; };
  auto gray = [](uint32_t x, uint32_t y) {
    const uint32_t p = SourcePixel(x, y);
    return (p & 0xFF000000u) | Channel(p, 16) * 0x010101u;
  };
  // A palette of one entry per pixel of a 5 x 3 image, with its alphas.
  std::string palette, alphas;
  for (uint32_t i = 0; i < 15; ++i) {
    const uint32_t p = SourcePixel(i % 5, i / 5);
    palette += Bytes({Channel(p, 16), Channel(p, 8), Channel(p, 0)});
    alphas += Bytes({Channel(p, 24)});
  }
  const uint32_t key = SourcePixel(2, 1);  // the colour an RGB image names transparent
  const std::vector<PngKind> kinds = {
      {"RGBA", {5, 3, 6, 8, false}, rgba, source, "", ""},
      {"RGB", {5, 3, 2, 8, false}, rgb, opaque, "", ""},
      {"RGB with a transparent colour",
       {5, 3, 2, 8, false},
       rgb,
       [key](uint32_t x, uint32_t y) {
         const uint32_t p = SourcePixel(x, y) & 0xFFFFFFu;
         return p == (key & 0xFFFFFFu) ? p : p | 0xFF000000u;
       },
       "",
       Bytes({0, Channel(key, 16), 0, Channel(key, 8), 0, Channel(key, 0)})},
      {"gray and alpha",
       {5, 3, 4, 8, false},
       [](uint32_t x, uint32_t y) {
         const uint32_t p = SourcePixel(x, y);
         return Bytes({Channel(p, 16), Channel(p, 24)});
       },
       gray,
       "",
       ""},
      {"gray",
       {5, 3, 0, 8, false},
       [](uint32_t x, uint32_t y) { return Bytes({Channel(SourcePixel(x, y), 16)}); },
       [gray](uint32_t x, uint32_t y) { return gray(x, y) | 0xFF000000u; },
       "",
       ""},
      {"gray of 1 bit",
       {9, 3, 0, 1, false},
       [](uint32_t x, uint32_t y) { return Bytes({(x + y) % 2}); },
       [](uint32_t x, uint32_t y) { return (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u; },
       "",
       ""},
      {"palette with alphas",
       {5, 3, 3, 8, false},
       [](uint32_t x, uint32_t y) { return Bytes({y * 5 + x}); },
       source,
       palette,
       alphas},
      {"RGBA of 16 bits",
       {5, 3, 6, 16, false},
       [](uint32_t x, uint32_t y) {
         const uint32_t p = SourcePixel(x, y);
         return Bytes({Channel(p, 16), 0xAB, Channel(p, 8), 0xAB, Channel(p, 0), 0xAB, Channel(p, 24), 0xAB});
       },
       source,
       "",
       ""},
      {"interlaced 1 x 1", {1, 1, 6, 8, true}, rgba, source, "", ""},
      {"interlaced 2 x 1", {2, 1, 6, 8, true}, rgba, source, "", ""},
      {"interlaced 1 x 9", {1, 9, 6, 8, true}, rgba, source, "", ""},
      {"interlaced 3 x 5", {3, 5, 6, 8, true}, rgba, source, "", ""},
      {"interlaced 17 x 10", {17, 10, 6, 8, true}, rgba, source, "", ""},
      {"interlaced RGB 9 x 9", {9, 9, 2, 8, true}, rgb, opaque, "", ""},
  };
  for (const PngKind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const std::string png = PngFile(kind.layout, kind.samples, kind.palette, kind.transparency);
    const std::optional<kit::ArgbImage> straight = kit::DecodeImageArgb(png);
    cairo_surface_t* surface = kit::DecodeImageSurface(png);
    ASSERT_TRUE(straight.has_value());
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(straight->width, static_cast<int>(kind.layout.width));
    ASSERT_EQ(straight->height, static_cast<int>(kind.layout.height));
    ASSERT_EQ(cairo_image_surface_get_format(surface), CAIRO_FORMAT_ARGB32);
    ASSERT_EQ(cairo_image_surface_get_width(surface), straight->width);
    ASSERT_EQ(cairo_image_surface_get_height(surface), straight->height);
    for (uint32_t y = 0; y < kind.layout.height; ++y) {
      for (uint32_t x = 0; x < kind.layout.width; ++x) {
        const uint32_t expected = kind.expected(x, y);
        EXPECT_EQ(straight->pixels[y * kind.layout.width + x], expected) << x << "," << y;
        EXPECT_EQ(PixelAt(surface, static_cast<int>(x), static_cast<int>(y)), Premultiplied(expected)) << x << "," << y;
      }
    }
    cairo_surface_destroy(surface);
  }
}

// ---- images made to harm the decoder ----

const std::string kImageSeeds = ORBWELD_SOURCE_DIR "/tests/fuzz/corpus/image_decode/";

struct HostileImage {
  const char* name;
  std::string bytes;
  int width;  // decoded within the size it declares; 0: refused
};

std::vector<HostileImage> HostileImages() {
  const PngLayout layout{48, 48, 2, 8, false};
  auto green = [](uint32_t, uint32_t) { return Bytes({0x3C, 0xB4, 0x4B}); };
  std::vector<HostileImage> images = {
      {"a JPEG whose Huffman table declares 1785 codes",
       ReadFileBytes(kImageSeeds + "jpeg_huffman_table_of_1785_codes.jpg"), 0},
      {"a 48 x 48 PNG inflating to 256 MiB", ReadFileBytes(kImageSeeds + "png_48x48_inflating_to_256mib.png"), 48},
      {"a 48 x 48 PNG inflating to 2 GiB", PngFile(layout, green, "", "", uint64_t{2} << 30), 48},
      {"an interlaced one inflating to 2 GiB", PngFile({48, 48, 2, 8, true}, green, "", "", uint64_t{2} << 30), 48},
      {"image data of 2 GiB announced", ReadFileBytes(kImageSeeds + "png_image_data_of_2gib.png"), 0},
  };
  // Chunks claiming 2 GiB and beyond, before the image data and after it.
  for (const uint32_t length : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
    for (const char* type : {"IDAT", "zTXt", "iCCP", "abCd", "IEND"}) {
      std::string before = PngFile({4, 4, 2, 8, false}, green);
      std::string after = before;
      std::string claim;
      PutBigEndian(claim, length);
      claim += std::string(type, 4) + std::string(16, '\0');
      before.insert(33, claim);                // after the header chunk
      after.insert(after.size() - 12, claim);  // before IEND
      images.push_back({"a long chunk before the image data", before, 0});
      images.push_back({"a long chunk after the image data", after, 4});
    }
  }
  return images;
}

// Each scan of a progressive JPEG is another pass over the whole image, and
// a scan of a large image may take a few bytes: more scans than any real
// image has are refused.
TEST(Images, AProgressiveJpegOfMoreThan500ScansIsRefused) {
  const std::string jpeg = ReadFileBytes(kImageSeeds + "jpeg_progressive.jpg");
  const std::string start_of_scan = "\xFF\xDA";
  const std::string before_end = jpeg.substr(0, jpeg.rfind("\xFF\xD9"));
  const std::string last_scan = before_end.substr(before_end.rfind(start_of_scan));
  size_t present = 0;
  for (size_t at = jpeg.find(start_of_scan); at != std::string::npos; at = jpeg.find(start_of_scan, at + 1)) ++present;
  ASSERT_EQ(present, 10u);
  // The last scan again and again: the library warns of the odd progression
  // and goes on.
  const auto with_scans = [&](size_t count) {
    std::string more = before_end;
    for (size_t i = present; i < count; ++i) more += last_scan;
    return more + "\xFF\xD9";
  };
  EXPECT_TRUE(kit::DecodeImageArgb(with_scans(500)).has_value());
  EXPECT_FALSE(kit::DecodeImageArgb(with_scans(501)).has_value());
}

// The reproducers of damaged and hostile images: each is refused or decoded
// within the size it declares, in memory far below what it claims and
// without inflating what lies beyond its rows.
TEST(ImagesDeathTest, HostileImagesAreRefusedOrDecodedWithinTheirDeclaredSize) {
  const std::vector<HostileImage> images = HostileImages();
  for (const HostileImage& image : images) ASSERT_FALSE(image.bytes.empty()) << image.name;
  EXPECT_EXIT(
      {
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        bool as_declared = true;
        for (const HostileImage& image : images) {
          cairo_surface_t* surface = kit::DecodeImageSurface(image.bytes);
          const std::optional<kit::ArgbImage> straight = kit::DecodeImageArgb(image.bytes);
          const int width = surface != nullptr ? cairo_image_surface_get_width(surface) : 0;
          if (width != image.width || (straight ? straight->width : 0) != image.width) {
            std::fprintf(stderr, "%s: width %d\n", image.name, width);
            as_declared = false;
          }
          if (surface != nullptr && PixelAt(surface, width - 1, width - 1) != 0xFF3CB44Bu) {
            std::fprintf(stderr, "%s: wrong pixels\n", image.name);
            as_declared = false;
          }
          if (surface != nullptr) cairo_surface_destroy(surface);
        }
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        const long grown_kib = after.ru_maxrss - before.ru_maxrss;
        // Inflating 2 GiB takes seconds; the rows alone take microseconds.
        const double cpu_seconds = static_cast<double>(after.ru_utime.tv_sec - before.ru_utime.tv_sec) +
                                   (after.ru_utime.tv_usec - before.ru_utime.tv_usec) / 1e6;
        std::fprintf(stderr, "grown %ld KiB, %.3f s\n", grown_kib, cpu_seconds);
        std::exit(as_declared && grown_kib < 32 * 1024 && cpu_seconds < 1.5 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
