# The platform services beside the HTTP service (http/) and the OS record:
# the file service (files/), the store (store/) and the single-file ones.
# Included from platform/CMakeLists.txt once both libraries exist.

target_sources(tessaloom_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/arguments.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_grants.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/event_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/opener_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/worker_pool.cpp)
target_link_libraries(tessaloom_platform PUBLIC Threads::Threads)
include(${CMAKE_CURRENT_LIST_DIR}/files/files.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/store/store.cmake)

# The system side of the dialogs, the opener and the restart.
target_sources(tessaloom_platform_linux PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../linux/gio_opener.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../linux/gtk_dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../linux/process_arguments.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../linux/relaunch.cpp)

if(TESSALOOM_BUILD_TESTS)
  add_subdirectory(services/tests)
  add_subdirectory(services/files/tests)
  add_subdirectory(services/store/tests)
  add_subdirectory(services/http/tests)
  add_subdirectory(services/updater/tests)
endif()
