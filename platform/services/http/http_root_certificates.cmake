# Writes the built-in root certificates as a C++ source file. Run as a script:
#   cmake -DOUTPUT=<file.cpp> -DCERTIFICATES=<a.crt;b.crt;...> -P http_root_certificates.cmake

set(bundle "")
foreach(file IN LISTS CERTIFICATES)
  file(READ "${file}" pem)
  if(NOT pem MATCHES "-----BEGIN CERTIFICATE-----")
    message(FATAL_ERROR "${file} holds no PEM certificate")
  endif()
  string(APPEND bundle "${pem}")
  if(NOT pem MATCHES "\n$")
    string(APPEND bundle "\n")
  endif()
endforeach()
if(bundle MATCHES "\\)pem\"")
  message(FATAL_ERROR "a certificate file holds the text that ends the literal")
endif()

file(CONFIGURE OUTPUT "${OUTPUT}.new" @ONLY CONTENT [=[
// Generated at build time from the root certificates named by the build. Do not edit.

#include "platform/services/http/http_root_certificates.hpp"

#pragma GCC diagnostic ignored "-Woverlength-strings"

namespace platform {

std::string_view http_root_certificates() {
  static constexpr char bundle[] = R"pem(@bundle@)pem";
  return {bundle, sizeof bundle - 1};
}

}  // namespace platform
]=])
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
