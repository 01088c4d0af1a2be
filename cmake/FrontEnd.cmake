# Builds the front end (web/) with Vite into the build tree. The embedded file
# table of config/ is generated from that output. The locked tools run under
# the chosen Node (cmake/Node.cmake) directly, as `npm run build` would run
# them: the type check, then Vite.

set(TESSALOOM_WEB_DIR ${CMAKE_SOURCE_DIR}/web)
set(TESSALOOM_TSC ${TESSALOOM_WEB_DIR}/node_modules/typescript/bin/tsc)
set(TESSALOOM_VITE ${TESSALOOM_WEB_DIR}/node_modules/vite/bin/vite.js)
set(TESSALOOM_WEB_DIST ${CMAKE_BINARY_DIR}/web-dist)
set(TESSALOOM_WEB_STAMP ${CMAKE_BINARY_DIR}/web-dist.stamp)

file(GLOB_RECURSE TESSALOOM_WEB_SOURCES CONFIGURE_DEPENDS
  ${TESSALOOM_WEB_DIR}/*.ts ${TESSALOOM_WEB_DIR}/*.tsx ${TESSALOOM_WEB_DIR}/*.css
  ${TESSALOOM_WEB_DIR}/*.html ${TESSALOOM_WEB_DIR}/*.svg ${TESSALOOM_WEB_DIR}/*.json)
list(FILTER TESSALOOM_WEB_SOURCES EXCLUDE REGEX "/(node_modules|dist)/")

# The front end's build settings; the front end is built again when they change.
set(TESSALOOM_WEB_SETTINGS ${CMAKE_BINARY_DIR}/web-settings.env)
file(CONFIGURE OUTPUT ${TESSALOOM_WEB_SETTINGS} CONTENT
"VITE_API_BASE_URL=${TESSALOOM_API_URL}
VITE_WEBSOCKET_URL=${TESSALOOM_WEBSOCKET_URL}
VITE_ERROR_REPORTING_DSN=${TESSALOOM_ERROR_REPORTING_DSN}
")

add_custom_command(
  OUTPUT ${TESSALOOM_WEB_STAMP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${TESSALOOM_WEB_DIST}
  COMMAND ${NODE_EXECUTABLE} ${TESSALOOM_TSC} -b
  COMMAND ${CMAKE_COMMAND} -E env VITE_API_BASE_URL=${TESSALOOM_API_URL}
          VITE_WEBSOCKET_URL=${TESSALOOM_WEBSOCKET_URL} VITE_ERROR_REPORTING_DSN=${TESSALOOM_ERROR_REPORTING_DSN}
          ${NODE_EXECUTABLE} ${TESSALOOM_VITE} build --outDir ${TESSALOOM_WEB_DIST} --emptyOutDir --logLevel warn
  COMMAND ${CMAKE_COMMAND} -E touch ${TESSALOOM_WEB_STAMP}
  WORKING_DIRECTORY ${TESSALOOM_WEB_DIR}
  DEPENDS ${TESSALOOM_WEB_SOURCES} ${TESSALOOM_WEB_SETTINGS}
  COMMENT "Building the front end"
  VERBATIM)
add_custom_target(web_dist DEPENDS ${TESSALOOM_WEB_STAMP})
