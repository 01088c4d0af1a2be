# The key-value store: JSON store files in the roaming data folder.
# Included from platform/services/services.cmake.

target_sources(tessaloom_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/store_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/store_service.cpp)
