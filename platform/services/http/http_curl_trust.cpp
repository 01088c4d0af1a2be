#include "platform/services/http/http_curl_trust.hpp"

namespace platform {

bool set_trust_and_proxy(CURL* e, std::string_view root_certificates, const std::string& proxy,
                         const std::string& no_proxy) {
  curl_blob roots{const_cast<char*>(root_certificates.data()), root_certificates.size(), CURL_BLOB_NOCOPY};
  bool ok = true;
  const auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
  // Built-in roots only: no file or folder of the system.
  set(curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &roots));
  set(curl_easy_setopt(e, CURLOPT_CAINFO, nullptr));
  set(curl_easy_setopt(e, CURLOPT_CAPATH, nullptr));
  set(curl_easy_setopt(e, CURLOPT_PROXY_CAINFO_BLOB, &roots));
  set(curl_easy_setopt(e, CURLOPT_PROXY_CAINFO, nullptr));
  set(curl_easy_setopt(e, CURLOPT_PROXY_CAPATH, nullptr));
  // Always set, so that curl does not read the environment by itself.
  set(curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str()));
  set(curl_easy_setopt(e, CURLOPT_NOPROXY, no_proxy.c_str()));
  return ok;
}

}  // namespace platform
