#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace platform {

class Window;

// The system's dialogs (GTK on Linux; a stand-in in tests). Each one is
// modal to `parent` when there is one and answers through `done`, once, on
// the main thread; a dialog that never answers drops `done`.
class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // One folder; none when the user cancels.
  virtual void pick_folder(Window* parent, std::move_only_function<void(std::optional<std::filesystem::path>)> done) = 0;

  // A message with one button that closes it.
  virtual void show_message(Window* parent, const std::string& title, const std::string& message,
                            std::move_only_function<void()> done) = 0;

  // A question answered with OK (true) or Cancel (false).
  virtual void confirm(Window* parent, const std::string& title, const std::string& message,
                       std::move_only_function<void(bool)> done) = 0;
};

}  // namespace platform
