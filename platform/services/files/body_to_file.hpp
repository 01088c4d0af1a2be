#pragma once

#include <expected>
#include <functional>
#include <string>

#include "platform/services/http/http_engine.hpp"
#include "platform/services/files/replace_file.hpp"
#include "platform/services/worker_pool.hpp"

namespace platform {

// Writes the body of an HTTP answer into `file` as it arrives, and gives
// the sink to hand to the HTTP engine. The chunks the engine hands on are
// written in order on `workers` while the engine receives the next ones;
// the bytes not yet written count as the reader's, so the engine holds the
// transfer still while its backlog of them waits. `took_bytes` runs after
// each chunk written. Once the body has come whole and every byte is
// written, the file is committed (it appears under its name); when the body
// broke off or a write failed, it is abandoned and leaves nothing. `done`
// gets the outcome once, on a worker thread: nothing, or the error text
// ("failed to write bytes to file at path: <path> with error: <why>", or
// "failed to open file at path: …" when the name was taken meanwhile).
// `asker_present` tells whether the page that asked for the file is still
// there: once it is gone, nothing would accept or record the file, so the
// write fails (the engine cancels the transfer) and leaves nothing, also
// when only the commit was left.
using BodyWritten = std::move_only_function<void(std::expected<void, std::string>)>;

HttpBodySink write_body_to_file(FileWrite file, std::string path_text, WorkerPool& workers,
                                std::function<void()> took_bytes, std::function<bool()> asker_present,
                                BodyWritten done);

}  // namespace platform
