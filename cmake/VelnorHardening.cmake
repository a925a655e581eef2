# A build without sanitizers takes the flags Debian builds its own packages with, every hardening
# feature on (DEB_BUILD_MAINT_OPTIONS=hardening=+all): stack protector, fortified functions,
# format checks, full RELRO with immediate binding; Debian's compiler makes position-independent
# executables by default. The optimisation and debugging flags stay the build type's. Without
# dpkg-buildflags (not a Debian machine) nothing is added.
if(VELNOR_SANITIZE STREQUAL "" AND NOT VELNOR_FUZZ)
  find_program(VELNOR_DPKG_BUILDFLAGS dpkg-buildflags)
  if(VELNOR_DPKG_BUILDFLAGS)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${VELNOR_DPKG_BUILDFLAGS} --get ${kind}
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
        OUTPUT_VARIABLE flags
        OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
      separate_arguments(flags UNIX_COMMAND "${flags}")
      list(FILTER flags EXCLUDE REGEX "^-(g|O[0-9s]?)$")
      set(VELNOR_HARDENING_${kind} ${flags})
    endforeach()
    add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:${VELNOR_HARDENING_CPPFLAGS}>"
                        "$<$<COMPILE_LANGUAGE:C,CXX>:${VELNOR_HARDENING_CXXFLAGS}>")
    add_link_options(${VELNOR_HARDENING_LDFLAGS})
    message(STATUS "Hardened with dpkg-buildflags: ${VELNOR_HARDENING_CPPFLAGS} "
                   "${VELNOR_HARDENING_CXXFLAGS} ${VELNOR_HARDENING_LDFLAGS}")
  endif()
endif()
