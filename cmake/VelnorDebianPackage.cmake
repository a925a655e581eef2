# The Debian package, built by CPack's Debian generator from the install rules (scripts/package.sh
# runs it): build/velnor-update_<version>_<arch>.deb. Its Depends are computed by dpkg-shlibdeps
# from the installed programs, so they follow the Qt 6 libraries the programs really link.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velnor-update)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Dovrel)
set(CPACK_PACKAGE_CONTACT "Velnor Update maintainers <velnor-update@dovrel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "write new firmware into GPS receivers over a serial line")
# Lines of at most 79 characters: the package managers show them as written.
set(CPACK_PACKAGE_DESCRIPTION
    "Velnor Update probes a GPS receiver's boot loader over a serial line until it
answers with its board code, picks the matching firmware image built into the
program and sends it block by block, each acknowledged by the receiver before
the next.

The package holds the window (velnor-update), the command-line updater for
terminals and scripts, which updates many ports at once (velnor), and a
simulated receiver boot loader on a pseudo-terminal to try both without a
receiver (velnor-receiver-sim).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
# Release programs without their debugging sections, as Debian ships them.
set(CPACK_STRIP_FILES ON)
# Whatever the umask of the machine that builds it: folders 755, control files as dpkg expects.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")

include(CPack)
