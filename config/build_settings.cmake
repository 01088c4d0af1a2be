# Build settings of the host, shared with the front-end build. Included from
# the top-level CMakeLists.txt before the front end is set up, so that both
# builds see the same values. Override with -D<NAME>=<value>.

set(TESSALOOM_SERVICE_DOMAIN "tessaloom.example" CACHE STRING
    "The service's first domain: its API host lies below it. HTTPS hosts below it are reachable.")
set(TESSALOOM_SERVICE_SECOND_DOMAIN "tessaloom-media.example" CACHE STRING
    "The service's second domain. HTTPS hosts below it are reachable.")
set(TESSALOOM_DEV_SERVER_HOST "localhost" CACHE STRING
    "Loopback host name of the local development server, reachable over plain HTTP on port 4000.")
set(TESSALOOM_API_URL "https://api.${TESSALOOM_SERVICE_DOMAIN}" CACHE STRING
    "The front end's service base URL, without a path and without a trailing '/'.")
string(REGEX REPLACE "^http" "ws" _websocket_default "${TESSALOOM_API_URL}")
set(TESSALOOM_WEBSOCKET_URL "${_websocket_default}" CACHE STRING
    "The front end's websocket URL (checked at start, not used).")
set(TESSALOOM_ERROR_REPORTING_DSN "" CACHE STRING
    "The error-tracking DSN of the front end (http[s]://<key>@<host>[:<port>]/<project>); empty sends nothing. The test presets point it at the stand-in service's recorder on 127.0.0.1:4100.")
set(TESSALOOM_UPDATE_HOST "api.${TESSALOOM_SERVICE_DOMAIN}" CACHE STRING
    "Host of the update endpoint, asked over HTTPS for release manifests.")
# A development key whose secret half was never kept: a build with it accepts
# no update. Release builds set the key of the signing key pair.
set(TESSALOOM_UPDATE_PUBKEY
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRkI5MTE0REY5Q0VBQTI0MQpSV1JCb3VxYzN4U1IrMjdDZW5lZTRNdVRXK3VXR0JaK3N6akFPbzY0WnNYQmVtVFoycmhSVjRvcQo="
    CACHE STRING "Base64 text (152 characters) of the minisign public-key file that update signatures are checked with.")

# A build made for the tests checks update signatures against a key pair
# made in its build folder with minisign; the tests sign with its secret
# half. A release build keeps the key above.
option(TESSALOOM_UPDATE_TEST_KEY "Check update signatures against a test key pair made in the build folder (tests only)"
       ${TESSALOOM_BUILD_TESTS})
set(TESSALOOM_UPDATE_TEST_KEY_DIR ${CMAKE_BINARY_DIR}/update-test-key
    CACHE INTERNAL "Where the update test key pair (test.key, test.pub) is")
if(TESSALOOM_UPDATE_TEST_KEY)
  if(NOT EXISTS ${TESSALOOM_UPDATE_TEST_KEY_DIR}/test.pub)
    find_program(MINISIGN_EXECUTABLE minisign REQUIRED)
    file(MAKE_DIRECTORY ${TESSALOOM_UPDATE_TEST_KEY_DIR})
    execute_process(
      COMMAND ${MINISIGN_EXECUTABLE} -G -W -p test.pub -s test.key
      WORKING_DIRECTORY ${TESSALOOM_UPDATE_TEST_KEY_DIR}
      RESULT_VARIABLE _result OUTPUT_QUIET ERROR_QUIET)
    if(NOT _result EQUAL 0)
      message(FATAL_ERROR "minisign could not make the update test key pair")
    endif()
  endif()
  execute_process(
    COMMAND base64 -w0 ${TESSALOOM_UPDATE_TEST_KEY_DIR}/test.pub
    OUTPUT_VARIABLE TESSALOOM_UPDATE_PUBKEY
    RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "could not read the update test key")
  endif()
  unset(_result)
endif()

set(_label "[a-z0-9]([a-z0-9-]*[a-z0-9])?")
foreach(_setting TESSALOOM_SERVICE_DOMAIN TESSALOOM_SERVICE_SECOND_DOMAIN TESSALOOM_UPDATE_HOST)
  if(NOT ${_setting} MATCHES "^${_label}(\\.${_label})+$")
    message(FATAL_ERROR "${_setting} must be a lower-case DNS name with at least two labels, not '${${_setting}}'")
  endif()
endforeach()
if(NOT TESSALOOM_DEV_SERVER_HOST MATCHES "^${_label}(\\.${_label})*$")
  message(FATAL_ERROR "TESSALOOM_DEV_SERVER_HOST must be a lower-case host name, not '${TESSALOOM_DEV_SERVER_HOST}'")
endif()
if(NOT TESSALOOM_API_URL MATCHES "^https?://[^/?#]+$")
  message(FATAL_ERROR "TESSALOOM_API_URL must be an http or https URL without a path, not '${TESSALOOM_API_URL}'")
endif()
string(LENGTH "${TESSALOOM_UPDATE_PUBKEY}" _length)
if(NOT _length EQUAL 152 OR NOT TESSALOOM_UPDATE_PUBKEY MATCHES "^[A-Za-z0-9+/]+=*$")
  message(FATAL_ERROR "TESSALOOM_UPDATE_PUBKEY must be 152 characters of standard Base64")
endif()
if(NOT TESSALOOM_ERROR_REPORTING_DSN STREQUAL "" AND NOT TESSALOOM_ERROR_REPORTING_DSN MATCHES "^https?://[^@/?#]+@[^/?#]+/[0-9]+$")
  message(FATAL_ERROR "TESSALOOM_ERROR_REPORTING_DSN must be empty or http[s]://<key>@<host>[:<port>]/<project>, not '${TESSALOOM_ERROR_REPORTING_DSN}'")
endif()
if(NOT TESSALOOM_WEBSOCKET_URL MATCHES "^wss?://[^/?#]+")
  message(FATAL_ERROR "TESSALOOM_WEBSOCKET_URL must be a ws or wss URL, not '${TESSALOOM_WEBSOCKET_URL}'")
endif()
unset(_websocket_default)
unset(_label)
unset(_length)
