# The Debian packages, built by CPack's Debian generator from the install rules (scripts/package.sh
# runs it), one per install component, so that a machine takes only the role it has:
#   velnor         (cli)     the command line and the simulated receiver; no Qt Widgets, no GUI
#   velnor-update  (window)  the update window and its language library
#   velnor-station (station) the station window
# build/<package>_<version>_<arch>.deb. Each package's Depends are computed by dpkg-shlibdeps from
# the programs it holds, so they follow the libraries those really link.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velnor-update)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Dovrel)
set(CPACK_PACKAGE_CONTACT "Velnor Update maintainers <velnor-update@dovrel.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
# Release programs without their debugging sections, as Debian ships them.
set(CPACK_STRIP_FILES ON)
# Whatever the umask of the machine that builds it: folders 755, control files as dpkg expects.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli window station)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")

# Lines of at most 79 characters: the package managers show them as written.
set(velnor_package_intro
    "Velnor Update probes a GPS receiver's boot loader over a serial line until it
answers with its board code, picks the matching firmware image and sends it
block by block, each acknowledged by the receiver before the next.")

set(CPACK_DEBIAN_CLI_PACKAGE_NAME velnor)
set(CPACK_COMPONENT_CLI_DESCRIPTION
    "update the firmware of GPS receivers over serial lines, from a terminal
${velnor_package_intro}

This package holds the command-line updater for terminals, scripts and
production lines (velnor): it updates many ports at once, local or behind
serial device servers, and runs a station that updates receiver after
receiver with a synced record of each; and a simulated receiver boot loader
on a pseudo-terminal to try it without a receiver (velnor-receiver-sim).")
# Up to 6.6.0 one package, velnor-update, held these files too.
set(CPACK_DEBIAN_CLI_PACKAGE_BREAKS "velnor-update (<< 6.7.0)")
# The user velnor-station@.service runs as, made at configuration; the running stations
# restarted on an upgrade and stopped on removal.
set(CPACK_DEBIAN_CLI_PACKAGE_CONTROL_EXTRA ${VELNOR_CLI_MAINTAINER_SCRIPTS})
set(CPACK_DEBIAN_CLI_PACKAGE_DEPENDS "systemd | systemd-standalone-sysusers | systemd-sysusers")
set(CPACK_DEBIAN_CLI_PACKAGE_REPLACES "velnor-update (<< 6.7.0)")

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME velnor-update)
set(CPACK_COMPONENT_WINDOW_DESCRIPTION
    "write new firmware into GPS receivers over a serial line
${velnor_package_intro}

This package holds the update window (velnor-update), in English and
Chinese. The command line and the simulated receiver are in the package
velnor.")

set(CPACK_DEBIAN_STATION_PACKAGE_NAME velnor-station)
set(CPACK_COMPONENT_STATION_DESCRIPTION
    "update GPS receivers one after another on many ports, in a window
${velnor_package_intro}

This package holds the station window (velnor-station) for production
lines and repair depots: a tile per port, legible across a bench, that
updates receiver after receiver with a synced record of each, in English
and Chinese, with a sound on failure.")

include(CPack)
