#pragma once

#include <memory>

#include "platform/service.hpp"
#include "platform/services/dialogs.hpp"
#include "platform/services/files/picked_paths.hpp"

namespace platform {

// The dialog service: "open" for one folder (the folder picked joins the
// file service's own scope), "message" and "confirm". Its page script
// replaces the page's alert and confirm with the two dialogs.
class DialogService final : public Service {
 public:
  DialogService(std::shared_ptr<PickedPaths> picked, std::unique_ptr<Dialogs> dialogs);

  std::string_view name() const override { return "dialog"; }
  std::vector<std::string> page_scripts() const override;
  void invoke(App& app, Invocation call) override;

 private:
  std::shared_ptr<PickedPaths> picked_;
  std::unique_ptr<Dialogs> dialogs_;
};

}  // namespace platform
