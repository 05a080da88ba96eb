#pragma once

#include <cstddef>
#include <cstdint>

// The interface between the downloader and its download engine module, the
// shared object "Fernwick.dll" in the folder "skiffet" beside the executable.
// Both sides are built from this header; the layouts below are binary
// layouts fixed by the interface, so every offset is checked at compile time.
//
// The module exports two C functions (kCreateExportName, kReleaseExportName).
// Their names carry the stdcall decoration ("_name@4") of the system the
// interface was first defined for; an ELF symbol is named without it, and
// platform::FindModuleSymbol maps the decorated name to the plain one.
//
// This header includes nothing but the C++ library: both the program and the
// module include it.
namespace PallixSkiffet {

// The session parameter block handed to Engine::CreateSession. It lives only
// during that call. 531,528 bytes, little-endian, texts zero-terminated inside
// their arrays; folder texts are UTF-16 because the block holds them so.
// Fields named reserved_* are zero, except where a comment says otherwise.
struct SessionParams {
  int32_t channel_id;              // 0
  int32_t reserved_4;              // 4
  int32_t reserved_8;              // 8: the defaults set -1, filling sets 0
  int32_t game_id;                 // 12
  int32_t reserved_16;             // 16
  int32_t branch_id;               // 20: default 1
  int64_t version_id;              // 24
  int32_t reserved_32;             // 32
  char16_t download_dir[512];      // 36: the install folder; the game's files go here
  char16_t reserved_dir[512];      // 1060: empty
  char16_t game_dir[512];          // 2084: the install folder again
  char16_t launcher_dir[512];      // 3108: the install folder and "/launcher"; the launcher's files go here
  char16_t engine_dir[512];        // 4132: the folder "skiffet" beside the executable
  int32_t reserved_5156;           // 5156
  int32_t reserved_5160;           // 5160
  int32_t reserved_5164;           // 5164
  int32_t skein_game;              // 5168: 0 or 1 (default 1, filling sets the flag)
  char repo_uri[512];              // 5172: UTF-8; all zero when not configured
  uint8_t reserved_5684[262144];   // 5684
  char install_script[65536];      // 267828: UTF-8; all zero when there is none
  uint8_t reserved_333364[65536];  // 333364
  uint8_t reserved_398900[65536];  // 398900
  char proxy[512];                 // 464436: UTF-8; all zero when not configured
  int32_t reserved_464948;         // 464948
  int32_t reserved_464952;         // 464952
  uint8_t reserved_464956[1024];   // 464956
  int32_t reserved_465980;         // 465980
  int32_t reserved_465984;         // 465984: -1
  int32_t reserved_465988;         // 465988: -1
  char session_options[65536];     // 465992: UTF-8 JSON, {"need_launcher":1,"httpdns_strategy":2}
};

// Phases of a session as SessionProgress::phase reports them.
inline constexpr int32_t kPhaseInitializing = 1;
inline constexpr int32_t kPhaseDownloading = 2;
inline constexpr int32_t kPhaseInstalling = 4;

// SessionResult::result values: 0 success, 1 is ignored by the program, every
// other value is a failure.
inline constexpr int32_t kResultSuccess = 0;
inline constexpr int32_t kResultFailure = 2;

// A progress event, 4,704 bytes, copied whole by the receiver.
struct SessionProgress {
  int32_t session_id;         // 0
  int32_t status;             // 4: 0, else the phase is not evaluated
  uint8_t reserved_8[20];     // 8
  int32_t phase;              // 28: kPhase*
  uint8_t reserved_32[8];     // 32
  double percent;             // 40: 0 to 100
  uint64_t finished_bytes;    // 48
  uint64_t total_bytes;       // 56
  int32_t speed_kbps;         // 64: current speed in KB/s
  uint8_t reserved_68[8];     // 68
  int32_t seconds_left;       // 76
  uint8_t reserved_80[4624];  // 80
};

// The end of a session.
struct SessionResult {
  int32_t session_id;       // 0
  uint8_t reserved_4[24];   // 4
  int32_t result;           // 28: kResult*
  int32_t step;             // 32: the phase the session ended in (4 after a complete installation)
  int32_t error_code;       // 36: 0, or an engine error code (engine/engine_error_codes.h)
  uint8_t reserved_40[24];  // 40
};

// A text the engine wants reported; the program sends it on as it is.
struct SessionReport {
  int32_t session_id;  // 0
  int32_t reserved_4;  // 4
  char text[4088];     // 8: zero-terminated
};

// The event sink, implemented by the program. The engine calls it on threads
// of its own, and never after StopSession, DestroySession or the release
// function has returned.
class SessionEvent {
 public:
  virtual ~SessionEvent() = default;
  virtual void OnProgress(const SessionProgress& progress) = 0;
  virtual void OnSessionResult(const SessionResult& result) = 0;
  virtual void OnCrash(int32_t session_id) = 0;
  virtual void OnReport(const SessionReport& report) = 0;
  // Not called by our engine; the program gives it no effect.
  virtual void OnReserved(int32_t session_id, int32_t value) = 0;
};

// The engine, made by the create export and taken back by the release export
// (never deleted by the program: the release export destroys it). The
// operations keep the interface's order, including the two slots the program
// never calls. Every operation is safe to call with any argument; none throws.
class Engine {
 public:
  virtual int32_t Reserved1() = 0;  // slot 1: not called
  // The engine's own folder (UTF-16, zero-terminated); zero means failure.
  virtual int32_t SetPath(const char16_t* folder) = 0;  // slot 2
  virtual int32_t Reserved3() = 0;                      // slot 3: not called
  // Copies what the session needs from `params`; the id is above 0 on success.
  // Nothing starts before StartSession.
  virtual int32_t CreateSession(const SessionParams* params) = 0;  // slot 4
  // Stops the session when it runs and forgets it; 0 or an unknown id is harmless.
  virtual int32_t DestroySession(int32_t session_id) = 0;  // slot 5
  virtual int32_t StartSession(int32_t session_id) = 0;    // slot 6
  virtual int32_t PauseSession(int32_t session_id) = 0;    // slot 7
  virtual int32_t ResumeSession(int32_t session_id) = 0;   // slot 8
  // Aborts the transfers and joins the session's threads before it returns.
  virtual int32_t StopSession(int32_t session_id) = 0;  // slot 9
  // KB/s for the whole session; 0 means no limit.
  virtual int32_t SetSpeedLimit(int32_t session_id, int32_t limit_kbps) = 0;    // slot 10
  virtual int32_t SetSessionEvent(int32_t session_id, SessionEvent* sink) = 0;  // slot 11

 protected:
  ~Engine() = default;
};

// The module's two exports. Create writes a new engine through its argument
// (null on failure); release takes the address of that pointer, destroys the
// engine (stopping every session) and sets the pointer to null.
using CreateFunction = void (*)(Engine** engine);
using ReleaseFunction = void (*)(Engine** engine);
inline constexpr const char kCreateExportName[] = "_create_pallixskiffet@4";
inline constexpr const char kReleaseExportName[] = "_release_pallixskiffet@4";

// The module's file and folder names beside the executable.
inline constexpr const char kEngineFolderName[] = "skiffet";
inline constexpr const char kModuleFileName[] = "Fernwick.dll";

static_assert(offsetof(SessionParams, channel_id) == 0);
static_assert(offsetof(SessionParams, reserved_4) == 4);
static_assert(offsetof(SessionParams, reserved_8) == 8);
static_assert(offsetof(SessionParams, game_id) == 12);
static_assert(offsetof(SessionParams, reserved_16) == 16);
static_assert(offsetof(SessionParams, branch_id) == 20);
static_assert(offsetof(SessionParams, version_id) == 24);
static_assert(offsetof(SessionParams, reserved_32) == 32);
static_assert(offsetof(SessionParams, download_dir) == 36);
static_assert(offsetof(SessionParams, reserved_dir) == 1060);
static_assert(offsetof(SessionParams, game_dir) == 2084);
static_assert(offsetof(SessionParams, launcher_dir) == 3108);
static_assert(offsetof(SessionParams, engine_dir) == 4132);
static_assert(offsetof(SessionParams, reserved_5156) == 5156);
static_assert(offsetof(SessionParams, reserved_5160) == 5160);
static_assert(offsetof(SessionParams, reserved_5164) == 5164);
static_assert(offsetof(SessionParams, skein_game) == 5168);
static_assert(offsetof(SessionParams, repo_uri) == 5172);
static_assert(offsetof(SessionParams, reserved_5684) == 5684);
static_assert(offsetof(SessionParams, install_script) == 267828);
static_assert(offsetof(SessionParams, reserved_333364) == 333364);
static_assert(offsetof(SessionParams, reserved_398900) == 398900);
static_assert(offsetof(SessionParams, proxy) == 464436);
static_assert(offsetof(SessionParams, reserved_464948) == 464948);
static_assert(offsetof(SessionParams, reserved_464952) == 464952);
static_assert(offsetof(SessionParams, reserved_464956) == 464956);
static_assert(offsetof(SessionParams, reserved_465980) == 465980);
static_assert(offsetof(SessionParams, reserved_465984) == 465984);
static_assert(offsetof(SessionParams, reserved_465988) == 465988);
static_assert(offsetof(SessionParams, session_options) == 465992);
static_assert(sizeof(SessionParams) == 531528);

static_assert(offsetof(SessionProgress, status) == 4);
static_assert(offsetof(SessionProgress, phase) == 28);
static_assert(offsetof(SessionProgress, percent) == 40);
static_assert(offsetof(SessionProgress, finished_bytes) == 48);
static_assert(offsetof(SessionProgress, total_bytes) == 56);
static_assert(offsetof(SessionProgress, speed_kbps) == 64);
static_assert(offsetof(SessionProgress, seconds_left) == 76);
static_assert(sizeof(SessionProgress) == 4704);

static_assert(offsetof(SessionResult, result) == 28);
static_assert(offsetof(SessionResult, step) == 32);
static_assert(offsetof(SessionResult, error_code) == 36);
static_assert(sizeof(SessionResult) == 64);

static_assert(offsetof(SessionReport, text) == 8);
static_assert(sizeof(SessionReport) == 4096);

}  // namespace PallixSkiffet
