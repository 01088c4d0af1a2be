#include "platform/linux/engine_memory.hpp"

#include <webkit2/webkit2.h>

namespace platform::linux_backend {
namespace {

// The engine's thresholds are fractions of this limit on the web process's
// own memory (its anonymous pages, no library's): from a third of it on
// (conservative) caches are released at each measurement, from half of it on
// (strict) also unreachable script objects and compiled code; the process is
// never ended for its memory. The signed-in page alone holds more than half
// of it, so every measurement releases what the last seconds left behind.
constexpr unsigned memory_limit_mib = 84;
// Seconds between measurements: what a burst of work left behind is released
// within seconds of its end.
constexpr double measurement_interval_s = 10;

}  // namespace

void set_drawing(WebKitSettings* settings, const EngineMemoryLevers& levers) {
  if (levers.software_drawing) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
}

WebKitMemoryPressureSettings* web_process_memory_pressure(const EngineMemoryLevers& levers) {
  if (!levers.memory_pressure) return nullptr;
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, memory_limit_mib);
  webkit_memory_pressure_settings_set_poll_interval(settings, measurement_interval_s);
  return settings;
}

}  // namespace platform::linux_backend
