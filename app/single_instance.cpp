/*
 * Takes the program's named mutex and notes whether another process already made it; it can also
 * raise a running instance's window by its caption.
 */
#include "app/single_instance.h"

#include "app/downloader_main.h"
#include "kit/window/display.h"

namespace app {

SingleInstance::SingleInstance() {
  platform::NamedMutex::Outcome outcome;
  mutex_ = platform::NamedMutex::CreateOwned(kSingleInstanceMutexName, &outcome);
  // Any other outcome, a failed creation included, counts as the first instance.
  another_runs_ = outcome == platform::NamedMutex::Outcome::kAlreadyExists;
}

bool BringRunningInstanceForward(const std::string& caption) { return kit::RaiseWindowWithCaption(caption); }

}  // namespace app
