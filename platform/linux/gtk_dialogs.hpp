#pragma once

#include "platform/services/dialogs.hpp"

namespace platform::linux_backend {

// The dialogs as GTK windows, modal and kept above their parent window.
class GtkDialogs final : public Dialogs {
 public:
  void pick_folder(Window* parent, std::move_only_function<void(std::optional<std::filesystem::path>)> done) override;
  void show_message(Window* parent, const std::string& title, const std::string& message,
                    std::move_only_function<void()> done) override;
  void confirm(Window* parent, const std::string& title, const std::string& message,
               std::move_only_function<void(bool)> done) override;
};

}  // namespace platform::linux_backend
