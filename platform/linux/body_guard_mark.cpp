/*
 * Builds the text of one mark from a process's key and a count.
 */
#include "platform/linux/body_guard_mark.hpp"

#include <glib.h>

namespace platform::linux_backend {

std::string make_body_guard_mark(const BodyGuardKey& key, std::uint64_t count) {
  const std::string numbers = std::to_string(key.process) + "." + std::to_string(count);
  // For process 3 and count 7 the tag covers "3.7", and the mark is "3.7." followed by the tag.
  // GLib allocates the tag, so it is freed once copied.
  char* tag = g_compute_hmac_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(key.secret.data()),
                                      key.secret.size(), reinterpret_cast<const guchar*>(numbers.data()),
                                      numbers.size());
  std::string mark = numbers + "." + tag;
  g_free(tag);
  return mark;
}

}  // namespace platform::linux_backend
