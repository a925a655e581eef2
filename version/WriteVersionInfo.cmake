# Writes the version header: cmake -DSOURCE_DIR=... -DVERSION=... -DOUTPUT=... -P this file.
# Run at build time by version/CMakeLists.txt.
set(commit "")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(
    COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" describe --always --dirty
    OUTPUT_VARIABLE commit
    ERROR_QUIET
    RESULT_VARIABLE status
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    set(commit "")
  endif()
endif()
# Only letters, digits and the few marks git uses reach the C string.
string(REGEX REPLACE "[^A-Za-z0-9._+-]" "" commit "${commit}")
set(text "/* Written at build time by version/WriteVersionInfo.cmake; do not edit. */
#pragma once
#define VELNOR_PROJECT_VERSION \"${VERSION}\"
#define VELNOR_COMMIT \"${commit}\"
")
# Rewritten only when the text changes, so that nothing recompiles without a reason.
file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT "${text}")
