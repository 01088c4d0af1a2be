# Builds the front end (web/) with Vite into the build tree. The embedded file
# table of config/ is generated from that output.
find_program(NPM_EXECUTABLE npm REQUIRED)

set(TESSALOOM_WEB_DIR ${CMAKE_SOURCE_DIR}/web)
set(TESSALOOM_WEB_DIST ${CMAKE_BINARY_DIR}/web-dist)
set(TESSALOOM_WEB_STAMP ${CMAKE_BINARY_DIR}/web-dist.stamp)

file(GLOB_RECURSE TESSALOOM_WEB_SOURCES CONFIGURE_DEPENDS
  ${TESSALOOM_WEB_DIR}/*.ts ${TESSALOOM_WEB_DIR}/*.tsx ${TESSALOOM_WEB_DIR}/*.css
  ${TESSALOOM_WEB_DIR}/*.html ${TESSALOOM_WEB_DIR}/*.svg ${TESSALOOM_WEB_DIR}/*.json)
list(FILTER TESSALOOM_WEB_SOURCES EXCLUDE REGEX "/(node_modules|dist)/")

add_custom_command(
  OUTPUT ${TESSALOOM_WEB_STAMP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${TESSALOOM_WEB_DIST}
  COMMAND ${CMAKE_COMMAND} -E env VITE_API_BASE_URL=${TESSALOOM_API_URL}
          ${NPM_EXECUTABLE} run --silent build -- --outDir ${TESSALOOM_WEB_DIST} --emptyOutDir --logLevel warn
  COMMAND ${CMAKE_COMMAND} -E touch ${TESSALOOM_WEB_STAMP}
  WORKING_DIRECTORY ${TESSALOOM_WEB_DIR}
  DEPENDS ${TESSALOOM_WEB_SOURCES}
  COMMENT "Building the front end"
  VERBATIM)
add_custom_target(web_dist DEPENDS ${TESSALOOM_WEB_STAMP})
