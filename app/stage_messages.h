#pragma once

#include "platform/message_queue.h"

namespace app {

// What the stages post to the manager's hidden window.
constexpr platform::MessageId WM_STAGE_SUCCESS = 0x51C8;
constexpr platform::MessageId WM_STAGE_FAILED = 0x51C9;  // wparam: error code; lparam: download step or 0
constexpr platform::MessageId WM_STAGE_NONE = 0x51CA;    // posted by nobody
constexpr platform::MessageId WM_STAGE_RETRY = 0x51CB;   // wparam: error code; lparam: download step

// Stage types; the manager's state takes the same values, and 1 before any stage.
constexpr int kManagerStateNoStage = 1;
constexpr int kStageSelectDir = 2;
constexpr int kStageDownloadFile = 3;
constexpr int kStageInstallGame = 4;
constexpr int kStageCompleted = 5;
constexpr int kManagerStateFailed = 5;

// The program's own error codes that can become the exit code.
constexpr int kErrorEngineCrashed = 7200001;
constexpr int kErrorEngineNotLoaded = 7200002;
constexpr int kErrorSessionNotCreated = 7200003;
constexpr int kErrorLauncherMissing = 7200101;
constexpr int kErrorInstallerNotStarted = 7200102;
// The installation check after the install stage found no installation.
constexpr int kErrorInstallCheckFailed = 7200103;
// A stage this build does not have; the run cannot go on.
constexpr int kErrorStageUnavailable = -1;
// The folder stage: the proposed folder was refused and nobody can choose
// another (a silent run, or no window to choose in).
constexpr int kErrorFolderRejected = 7200201;
// The folder stage: the confirmed folder could not be created.
constexpr int kErrorFolderNotCreated = 7200202;
// A stage whose Init failed (its window could not be made).
constexpr int kErrorStageInitFailed = -1;

}  // namespace app
