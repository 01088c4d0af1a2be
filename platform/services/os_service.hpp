#pragma once

#include "platform/service.hpp"

namespace platform {

// The OS-information service. It places a read-only record of the operating
// system in every page; none of its commands is granted to the page.
class OsService final : public Service {
 public:
  OsService();

  std::string_view name() const override { return "os"; }
  std::vector<std::string> page_scripts() const override;
  void invoke(App& app, Invocation call) override;

 private:
  std::string version_;  // the running kernel's release, read when the service is made
};

}  // namespace platform
