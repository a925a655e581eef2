# Fails when a source file includes a header of a layer above its own, or of a layer beside it
# that it must know nothing of. Run as: cmake -DSOURCE_DIR=<top> -P CheckLayers.cmake
#
#   protocol  knows only itself
#   serial    knows only itself
#   settings  serial
#   update    protocol, serial; its engine (update/engine) knows only the protocol and itself;
#             the window's words (update/transcript) are for the window and the headless front
#             end (update/headless) alone: no other part of update, and no portrun, station or
#             cli, includes them
#   portrun   update, protocol, serial, settings
#   station   portrun, update, protocol, serial, settings
#   cli       station, portrun, update, protocol, serial, settings   (never app)
#   desktop   knows only itself (Qt Widgets): what both windows share
#   app       desktop, update, protocol, serial, settings   (never cli); its tools may start the simulator
#   stationapp  desktop, station, portrun, update, protocol, serial, settings   (never cli, never app);
#             its tools may start the simulator
#   sim       knows only itself
#   version   knows only itself; the programs (cli, app, sim) report it
#
# Inside serial, by job:
#   serial/            (what both need) knows only itself
#   serial/transport/  serial/, itself
#   serial/ports/      serial/, serial/transport/ (a remote port is looked at through one), itself
cmake_policy(SET CMP0057 NEW)  # if(... IN_LIST ...)
cmake_policy(SET CMP0009 NEW)  # no globbing through the test sysroot's links
set(allowed_protocol protocol)
set(allowed_serial serial)
set(allowed_settings settings serial)
set(allowed_update update protocol serial)
set(allowed_portrun portrun update protocol serial settings)
set(allowed_station station portrun update protocol serial settings)
set(allowed_cli cli station portrun update protocol serial settings version)
set(allowed_desktop desktop)
set(allowed_app app desktop update protocol serial settings version)
set(allowed_stationapp stationapp desktop station portrun update protocol serial settings version)
set(allowed_sim sim version)
set(allowed_version version)

set(faults "")
foreach(layer protocol serial settings update portrun station cli desktop app stationapp sim version)
  file(GLOB_RECURSE files "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp")
  foreach(file IN LISTS files)
    file(RELATIVE_PATH relative "${SOURCE_DIR}" "${file}")
    set(allowed ${allowed_${layer}})
    if(relative MATCHES "^(app|stationapp)/tools/")
      list(APPEND allowed sim)
    endif()
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z]+)/.*" "\\1" target "${line}")
      if(NOT EXISTS "${SOURCE_DIR}/${target}" OR NOT IS_DIRECTORY "${SOURCE_DIR}/${target}")
        continue()
      endif()
      list(FIND allowed "${target}" found)
      if(found EQUAL -1)
        string(APPEND faults "  ${relative}: ${line}   (${layer} may include: ${allowed})\n")
      endif()
    endforeach()
  endforeach()
endforeach()

# The engine speaks to nothing but the protocol: no port, no image source, no session.
file(GLOB_RECURSE engine_files "${SOURCE_DIR}/update/engine/*.h" "${SOURCE_DIR}/update/engine/*.cpp")
foreach(file IN LISTS engine_files)
  file(RELATIVE_PATH relative "${SOURCE_DIR}" "${file}")
  file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z]+/")
  foreach(line IN LISTS includes)
    if(NOT line MATCHES "\"(protocol|update/engine)/")
      string(APPEND faults "  ${relative}: ${line}   (the engine may include: protocol, update/engine)\n")
    endif()
  endforeach()
endforeach()

# The window's words only where there is a window: the session and the command line's layers
# render the engine's events in their own.
foreach(layer update portrun station cli stationapp)
  file(GLOB_RECURSE files "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp")
  foreach(file IN LISTS files)
    file(RELATIVE_PATH relative "${SOURCE_DIR}" "${file}")
    if(relative MATCHES "^update/(transcript|headless)/")
      continue()
    endif()
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"update/transcript/")
    foreach(line IN LISTS includes)
      string(APPEND faults "  ${relative}: ${line}   (the window's words are for the window and the headless front end)\n")
    endforeach()
  endforeach()
endforeach()

set(allowed_serial_part_common common)
set(allowed_serial_part_transport common transport)
set(allowed_serial_part_ports common transport ports)

# The part of serial/ a header path names: "common" for a file right in serial/.
function(serial_part path out)
  if(path MATCHES "^serial/(transport|ports)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} common PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE serial_files "${SOURCE_DIR}/serial/*.h" "${SOURCE_DIR}/serial/*.cpp")
foreach(file IN LISTS serial_files)
  file(RELATIVE_PATH relative "${SOURCE_DIR}" "${file}")
  serial_part("${relative}" part)
  file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"serial/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" target "${line}")
    serial_part("${target}" target_part)
    list(FIND allowed_serial_part_${part} "${target_part}" found)
    if(found EQUAL -1)
      string(APPEND faults "  ${relative}: ${line}   (serial/${part} may include: ${allowed_serial_part_${part}})\n")
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "includes that run against the layers:\n${faults}")
endif()
message(STATUS "every include keeps to its layer")
