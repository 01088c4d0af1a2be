# The file service: exists, mkdir and crash-safe writes of bytes or of a
# streamed HTTP body. Included from platform/services/services.cmake.

target_sources(tessaloom_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/body_to_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fs_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picked_paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/replace_file.cpp)
