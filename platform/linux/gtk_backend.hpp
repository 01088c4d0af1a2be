#pragma once

#include <memory>
#include <vector>

#include "platform/backend.hpp"
#include "platform/linux/body_guard_marks.hpp"
#include "platform/linux/engine_memory.hpp"

typedef struct _WebKitWebContext WebKitWebContext;

namespace platform::linux_backend {

class LinuxTrayIcon;

// The backend on Linux: GTK 3 for windows and menus, the session bus or the
// X11 system tray for the tray icon, WebKitGTK
// for the web views. Everything but `post` runs on the main thread.
class GtkBackend final : public Backend {
 public:
  explicit GtkBackend(EngineMemoryLevers levers = {});
  ~GtkBackend() override;

  Result<> init(const BackendOptions& options) override;
  Result<std::unique_ptr<Window>> create_window(const config::WindowSpec& window_config, WindowHost& host) override;
  Result<std::optional<TrayHostPresence>> create_tray_icon(const TrayIconOptions& options, TrayHost& host) override;
  void run_loop() override;
  void quit_loop() override;
  void post(std::function<void()> task) override;

 private:
  EngineMemoryLevers levers_;
  BodyGuardMarks body_guard_marks_;  // the ipc scheme's handler takes marks from it while the web context lives
  WebKitWebContext* web_context_ = nullptr;
  std::vector<std::unique_ptr<LinuxTrayIcon>> tray_icons_;
};

}  // namespace platform::linux_backend
