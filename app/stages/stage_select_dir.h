#pragma once

#include <string>

#include "app/stage_base.h"

namespace app {

// Folder selection: the user chooses the install folder, which is validated,
// created and confirmed.
class StageSelectDir : public StageBase {
 public:
  explicit StageSelectDir(WrenlyManager* owner);

  bool Init() override;
  void run() override;

  // Validates the chosen folder again and shows the result; true when it can
  // be used.
  virtual bool Revalidate();
  // Creates and saves the confirmed folder, then reports success.
  virtual void DoSureDir();
  virtual void ShowValidity(bool valid);

  std::string install_path;
};

}  // namespace app
