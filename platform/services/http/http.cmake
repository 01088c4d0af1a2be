# The HTTP service: libcurl on a worker thread, with root certificates built
# into the program. Included from platform/CMakeLists.txt.

find_package(CURL 7.85 REQUIRED)

# Debian's ca-certificates, as the package ships them (not the system store,
# which local settings may change).
file(GLOB http_root_files /usr/share/ca-certificates/mozilla/*.crt)
list(SORT http_root_files)
if(NOT http_root_files)
  message(FATAL_ERROR "No root certificates in /usr/share/ca-certificates/mozilla: install ca-certificates")
endif()

# A certificate authority made in the build folder, trusted beside the
# built-in roots, so that the tests can serve HTTPS from loopback servers.
# Only for builds that run the tests: a release build leaves it off.
option(TESSALOOM_HTTP_TEST_AUTHORITY "Trust a test certificate authority made in the build folder (tests only)"
       ${TESSALOOM_BUILD_TESTS})
set(TESSALOOM_HTTP_TEST_AUTHORITY_DIR ${CMAKE_BINARY_DIR}/http-test-authority
    CACHE INTERNAL "Where the HTTP test authority's key and certificate are")
if(TESSALOOM_HTTP_TEST_AUTHORITY)
  if(NOT EXISTS ${TESSALOOM_HTTP_TEST_AUTHORITY_DIR}/ca.pem)
    find_program(OPENSSL_EXECUTABLE openssl REQUIRED)
    file(MAKE_DIRECTORY ${TESSALOOM_HTTP_TEST_AUTHORITY_DIR})
    execute_process(
      COMMAND ${OPENSSL_EXECUTABLE} req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes
              -keyout ca.key -out ca.pem -days 3650 -subj "/CN=Tessaloom HTTP test authority"
              -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
      WORKING_DIRECTORY ${TESSALOOM_HTTP_TEST_AUTHORITY_DIR}
      RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "openssl could not make the HTTP test authority")
    endif()
  endif()
  list(APPEND http_root_files ${TESSALOOM_HTTP_TEST_AUTHORITY_DIR}/ca.pem)
endif()

set(http_roots_source ${CMAKE_CURRENT_BINARY_DIR}/generated/http_root_certificates.cpp)
add_custom_command(
  OUTPUT ${http_roots_source}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${http_roots_source} "-DCERTIFICATES=${http_root_files}"
          -P ${CMAKE_CURRENT_LIST_DIR}/http_root_certificates.cmake
  DEPENDS ${http_root_files} ${CMAKE_CURRENT_LIST_DIR}/http_root_certificates.cmake
  COMMENT "Building in the HTTP root certificates"
  VERBATIM)

target_sources(tessaloom_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/http_cookie_jar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_curl_trust.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_data_url.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_engine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_exchange.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_proxy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_reason_phrase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_request.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/response_bodies.cpp
  ${http_roots_source})
target_link_libraries(tessaloom_platform PUBLIC CURL::libcurl)
