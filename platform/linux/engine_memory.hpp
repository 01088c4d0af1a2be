#pragma once

typedef struct _WebKitMemoryPressureSettings WebKitMemoryPressureSettings;
typedef struct _WebKitSettings WebKitSettings;

namespace platform::linux_backend {

// What the backend does to keep the web engine's memory small: its one
// window shows a small page all day. Each lever is on in the app; a test
// build can leave any at the engine's default (the memory benchmark
// compares the two).
struct EngineMemoryLevers {
  // Views draw their page in software: accelerated compositing keeps a GL
  // context, its buffers and a rasteriser in the web process.
  bool software_drawing = true;
  // The web process counts itself under memory pressure from 42 MiB of its
  // own memory on, measured every 10 s, and then releases what it can:
  // caches, unreachable script objects, compiled code and freed heap pages.
  bool memory_pressure = true;
};

// Sets how a view draws as `levers` say.
void set_drawing(WebKitSettings* settings, const EngineMemoryLevers& levers);

// The memory-pressure settings of a web context's web processes as `levers`
// say, or null for the engine's default; the caller frees them.
WebKitMemoryPressureSettings* web_process_memory_pressure(const EngineMemoryLevers& levers);

}  // namespace platform::linux_backend
