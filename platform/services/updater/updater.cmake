# The updater service: release manifests and downloads over libcurl, minisign
# signatures with libsodium, ZIP archives with libarchive. Included from
# platform/CMakeLists.txt after the HTTP service (whose proxies and root
# certificates it shares) and the Linux backend.

pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)

target_sources(tessaloom_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/installer_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/minisign.cpp
  ${CMAKE_CURRENT_LIST_DIR}/release_manifest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rfc3339_date.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_archive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_http.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_installer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_payload.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updater_service.cpp)
target_link_libraries(tessaloom_platform PRIVATE PkgConfig::SODIUM PkgConfig::LIBARCHIVE)

# The system side: installers started with posix_spawn.
target_sources(tessaloom_platform_linux PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../../linux/linux_updater.cpp)
