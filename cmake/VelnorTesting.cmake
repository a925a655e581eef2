find_package(GTest REQUIRED)
include(GoogleTest)

# velnor_add_gtest(name SOURCES ... LIBS ... LABELS ...)
# One executable per area; every TEST becomes its own CTest entry carrying the labels
# (unit: no I/O, pty: real pseudo-terminals, gui: offscreen Qt). Every program reuses the
# framework's precompiled headers (velnor_test_framework_headers, tests/CMakeLists.txt).
function(velnor_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  velnor_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  if(TARGET velnor_test_framework_headers)
    # Position-independent as the headers were made: a program that links Qt is, by Qt's rule.
    target_compile_options(${name} PRIVATE -fPIC)
    target_precompile_headers(${name} REUSE_FROM velnor_test_framework_headers)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 300
    ENVIRONMENT "VELNOR_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
endfunction()
