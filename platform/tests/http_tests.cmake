# The HTTP service's tests, against the loopback server of
# http_test_server.mjs (Node). Included from platform/tests/CMakeLists.txt.

set(http_test_authority "")
if(TESSALOOM_HTTP_TEST_AUTHORITY)
  set(http_test_authority ${TESSALOOM_HTTP_TEST_AUTHORITY_DIR})
endif()

add_executable(http_service_tests http_request.test.cpp http_service.test.cpp)
target_link_libraries(http_service_tests PRIVATE tessaloom_platform tessaloom_platform_fake GTest::gtest_main)
target_compile_definitions(http_service_tests PRIVATE
  TESSALOOM_NODE="${NODE_EXECUTABLE}"
  TESSALOOM_HTTP_TEST_SERVER="${CMAKE_CURRENT_SOURCE_DIR}/http_test_server.mjs"
  TESSALOOM_HTTP_TEST_AUTHORITY_DIR="${http_test_authority}")
gtest_discover_tests(http_service_tests PROPERTIES TIMEOUT 60)
