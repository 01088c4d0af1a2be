# The platform services beside the HTTP service (its own http.cmake) and the
# OS record. Included from platform/CMakeLists.txt once both libraries exist.

target_sources(tessaloom_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/arguments.cpp
  ${CMAKE_CURRENT_LIST_DIR}/body_to_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_grants.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/event_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fs_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/opener_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picked_paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/replace_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/response_bodies.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/store_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/store_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/worker_pool.cpp)
target_link_libraries(tessaloom_platform PUBLIC Threads::Threads)

# The system side of the dialogs, the opener and the restart.
target_sources(tessaloom_platform_linux PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../linux/gio_opener.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../linux/gtk_dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../linux/process_arguments.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../linux/relaunch.cpp)

if(TESSALOOM_BUILD_TESTS)
  add_subdirectory(services/tests)
endif()
