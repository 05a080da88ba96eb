#include "kit/graphics/font_preparation.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "kit/graphics/canvas.h"
#include "platform/message_queue.h"

namespace kit {
namespace {

// The face the font configuration gives for `family` (regular or bold), its
// file opened and a few glyphs measured at the default size; null when the
// configuration has none. Only fontconfig, cairo and FreeType, which may be
// used from any thread and leave nothing to be torn down at exit.
cairo_font_face_t* LoadFace(const FontSpec& font, bool bold) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(font.family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return nullptr;
  cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(match);
  FcPatternDestroy(match);
  cairo_matrix_t size, identity;
  cairo_matrix_init_scale(&size, font.size, font.size);
  cairo_matrix_init_identity(&identity);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_scaled_font_t* scaled = cairo_scaled_font_create(face, &size, &identity, options);
  cairo_glyph_t* glyphs = nullptr;
  int count = 0;
  if (cairo_scaled_font_text_to_glyphs(scaled, 0, 0, "Ag", -1, &glyphs, &count, nullptr, nullptr, nullptr) ==
      CAIRO_STATUS_SUCCESS) {
    cairo_text_extents_t extents;
    cairo_scaled_font_glyph_extents(scaled, glyphs, count, &extents);
    cairo_glyph_free(glyphs);
  }
  cairo_scaled_font_destroy(scaled);
  cairo_font_options_destroy(options);
  return face;
}

// Whether the font configuration is being read on the loader's thread. The
// font library reads it in whichever thread asks first, and two threads
// asking at once read it twice side by side (the font map's own reading
// thread among them): text waits here instead until the one reading is done.
class ConfigurationReading {
 public:
  void Begin() { reading_ = true; }
  void End() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      reading_ = false;
    }
    done_.notify_all();
  }
  void Wait() {
    if (!reading_) return;
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return !reading_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  std::atomic<bool> reading_{false};
};

ConfigurationReading& Reading() {
  static ConfigurationReading reading;
  return reading;
}

// Reads the font configuration, then opens the default family's regular and
// bold faces, on a thread of its own. cairo keeps an opened face for every
// thread while a face of its file is alive, so the faces are kept until exit,
// when the thread is waited for. The thread is prepared for the crash
// handlers like every other: a stack overflow inside the font libraries on
// it still leaves a dump.
class FaceLoader {
 public:
  FaceLoader() {
    Reading().Begin();
    thread_ = platform::Thread::Start([this] { Load(); });
    if (!thread_) Reading().End();  // no thread: the first text reads the configuration itself
  }
  ~FaceLoader() {
    if (thread_) thread_->WaitForExit(platform::kWaitForever);
    for (cairo_font_face_t* face : faces_) cairo_font_face_destroy(face);
  }
  FaceLoader(const FaceLoader&) = delete;
  FaceLoader& operator=(const FaceLoader&) = delete;

 private:
  // The thread's alone until it is joined.
  void Load() {
    FcInit();
    Reading().End();
    const FontSpec font;
    for (const bool bold : {false, true}) {
      if (cairo_font_face_t* face = LoadFace(font, bold)) faces_.push_back(face);
    }
  }

  std::vector<cairo_font_face_t*> faces_;
  std::unique_ptr<platform::Thread> thread_;
};

}  // namespace

void PrepareFonts() { static FaceLoader loader; }

void WaitForFontConfiguration() { Reading().Wait(); }

}  // namespace kit
