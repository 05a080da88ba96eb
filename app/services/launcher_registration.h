#pragma once

namespace app {

class WrenlyManager;

// After the download: the launcher's URL protocol, distribution id and caches.
void OnDownloadSuccess(WrenlyManager& manager);

}  // namespace app
