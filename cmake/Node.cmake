# The Node.js that builds the front end and runs every JavaScript test and
# helper: the one scripts/setup.sh puts in .tools/node when the system's is
# missing or too old, else the system's. The locked Vite and Vitest need
# 20.19 or later in 20, 22.12 or later in 22, or 24 and later (scripts/setup.sh
# checks the same floor).
# Searched at every configure, so that a Node that setup brought later is
# taken in place of the one an earlier configure found.
unset(NODE_EXECUTABLE CACHE)
find_program(NODE_EXECUTABLE node NO_CACHE HINTS ${CMAKE_SOURCE_DIR}/.tools/node/bin)

set(node_version "")
if(NODE_EXECUTABLE)
  execute_process(COMMAND ${NODE_EXECUTABLE} --version OUTPUT_VARIABLE node_version OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
string(REGEX MATCH "^v([0-9]+)\\.([0-9]+)\\." node_version_parts "${node_version}")
set(node_major "${CMAKE_MATCH_1}")
set(node_minor "${CMAKE_MATCH_2}")
if(NOT node_version_parts
   OR NOT ((node_major EQUAL 20 AND node_minor GREATER_EQUAL 19)
           OR (node_major EQUAL 22 AND node_minor GREATER_EQUAL 12)
           OR node_major GREATER_EQUAL 24))
  if(node_version)
    set(node_found "${NODE_EXECUTABLE} is ${node_version}")
  else()
    set(node_found "no node found")
  endif()
  # Indented, so that CMake keeps it on one line.
  message(FATAL_ERROR " Node.js 20.19+, 22.12+ or 24+ is needed (${node_found}); `bash scripts/setup.sh` puts one in .tools/node/bin.")
endif()
