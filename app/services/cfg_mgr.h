#pragma once

#include <memory>

#include "framework/bus/control_base.h"

namespace app {

class WrenlyManager;

// The link to the repository service: asks which version the download fetches
// and how large it is.
class CCfgMgr : public framework::control_base {
 public:
  explicit CCfgMgr(std::weak_ptr<WrenlyManager> manager) : manager_(std::move(manager)) {}
  // Sends the repository request.
  virtual void Start();

 private:
  std::weak_ptr<WrenlyManager> manager_;
};

}  // namespace app
