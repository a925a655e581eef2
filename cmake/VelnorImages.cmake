# Firmware images: where they come from (stand-ins written at build time, or a folder of real
# firmware named by VELNOR_FIRMWARE_DIR), the build-time check that stops the build on a bad
# image, and the assembler sources that embed the checked files with .incbin.
#
# update/images/CMakeLists.txt includes this file and calls velnor_prepare_firmware_images()
# once, before any other function here. Afterwards any target may call
# velnor_embed_firmware_resources(<target> <symbol_prefix>); see
# update/images/FirmwareResourceSymbols.h for the symbols it defines.

set(VELNOR_RECORD_IMAGE_LETTERS A B C D E F G H I J K L M N)

# velnor_prepare_firmware_images(<tool target>)
# Sets up the firmware folder and its check. Defines the target velnor_firmware, which stands for
# "every image present and checked", and records the folder for the embedding functions.
function(velnor_prepare_firmware_images tool)
  set(names)
  foreach(letter IN LISTS VELNOR_RECORD_IMAGE_LETTERS)
    list(APPEND names image_${letter}.bin)
  endforeach()
  list(APPEND names PXA271.bin FPGA.bin)

  set(table ${CMAKE_BINARY_DIR}/generated/update/images/ImageLengths.inc)
  set(files)
  if(NOT VELNOR_FIRMWARE_DIR STREQUAL "")
    get_filename_component(folder "${VELNOR_FIRMWARE_DIR}" ABSOLUTE BASE_DIR "${CMAKE_BINARY_DIR}")
    if(NOT IS_DIRECTORY "${folder}")
      message(FATAL_ERROR "VELNOR_FIRMWARE_DIR: ${folder} is not a folder")
    endif()
    # The path goes into assembler strings and build commands as it is.
    if(folder MATCHES "[\"\\\\\n;]")
      message(FATAL_ERROR
        "VELNOR_FIRMWARE_DIR: ${folder} contains a quote, backslash, semicolon or line break; "
        "move the firmware to a plainer path")
    endif()
    set(missing)
    foreach(name IN LISTS names)
      if(NOT EXISTS "${folder}/${name}")
        list(APPEND missing ${name})
      endif()
      list(APPEND files "${folder}/${name}")
    endforeach()
    if(missing)
      list(JOIN missing ", " missing)
      message(FATAL_ERROR "VELNOR_FIRMWARE_DIR: ${folder} lacks ${missing}")
    endif()
    if(EXISTS "${folder}/lengths.txt")
      list(APPEND files "${folder}/lengths.txt")
    endif()
    # A lengths.txt added or removed later changes the folder, which reconfigures the build.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${folder}")
    set(kind --real)
    set(stand_in OFF)
    message(STATUS "Firmware images: ${folder}")
  else()
    set(folder ${CMAKE_BINARY_DIR}/firmware)
    foreach(name IN LISTS names)
      list(APPEND files "${folder}/${name}")
    endforeach()
    add_custom_command(
      OUTPUT ${files} ${folder}/lengths.txt
      COMMAND ${tool} --generate ${folder}
      DEPENDS ${tool}
      COMMENT "Writing the stand-in firmware images into ${folder}"
      VERBATIM)
    list(APPEND files ${folder}/lengths.txt)
    set(kind --stand-in)
    set(stand_in ON)
    message(STATUS "Firmware images: stand-ins (set VELNOR_FIRMWARE_DIR for real firmware)")
  endif()

  # The table exists only after a clean check, and everything that embeds an image depends on
  # it, so a bad image stops the build before anything is embedded.
  add_custom_command(
    OUTPUT ${table}
    COMMAND ${tool} --check ${folder} ${kind} --table-out ${table}
    DEPENDS ${tool} ${files}
    COMMENT "Checking the firmware images in ${folder}"
    VERBATIM)
  add_custom_target(velnor_firmware DEPENDS ${table})

  set_property(GLOBAL PROPERTY VELNOR_FIRMWARE_FOLDER "${folder}")
  set_property(GLOBAL PROPERTY VELNOR_FIRMWARE_TABLE "${table}")
  set_property(GLOBAL PROPERTY VELNOR_FIRMWARE_STAND_IN ${stand_in})
endfunction()

# Assembler text that embeds <file> between the hidden symbols <symbol>_begin and <symbol>_end.
function(_velnor_incbin_entry out symbol file)
  string(CONCAT text
    "    .section .rodata\n"
    "    .balign 64\n"
    "    .globl ${symbol}_begin\n"
    "    .hidden ${symbol}_begin\n"
    "    .type ${symbol}_begin, %object\n"
    "${symbol}_begin:\n"
    "    .incbin \"${file}\"\n"
    "    .globl ${symbol}_end\n"
    "    .hidden ${symbol}_end\n"
    "${symbol}_end:\n"
    "    .size ${symbol}_begin, ${symbol}_end - ${symbol}_begin\n")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Writes <asm> (only when its text changes), adds it to <target> and makes its object depend on
# the embedded files and the check, so the target rebuilds when an image changes and never
# embeds an unchecked one.
function(_velnor_add_embedding target asm body files)
  string(CONCAT text
    "/* Written by cmake/VelnorImages.cmake; do not edit. */\n"
    "${body}"
    "    .section .note.GNU-stack,\"\",%progbits\n")
  file(CONFIGURE OUTPUT "${asm}" CONTENT "${text}" @ONLY)
  get_property(table GLOBAL PROPERTY VELNOR_FIRMWARE_TABLE)
  target_sources(${target} PRIVATE "${asm}")
  set_source_files_properties("${asm}" TARGET_DIRECTORY ${target}
    PROPERTIES OBJECT_DEPENDS "${files};${table}")
  add_dependencies(${target} velnor_firmware)
endfunction()

function(_velnor_firmware_folder out)
  get_property(folder GLOBAL PROPERTY VELNOR_FIRMWARE_FOLDER)
  if(NOT folder)
    message(FATAL_ERROR "velnor_prepare_firmware_images() must run before firmware is embedded")
  endif()
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

# velnor_embed_firmware_resources(<target> <symbol_prefix>)
# Adds to <target> an assembler source that embeds PXA271.bin and FPGA.bin between the hidden
# symbols <prefix>_pxa271_begin/_end and <prefix>_fpga_begin/_end. Declare them with
# VELNOR_FIRMWARE_RESOURCE_SYMBOLS(<prefix>) from update/images/FirmwareResourceSymbols.h.
function(velnor_embed_firmware_resources target prefix)
  if(NOT prefix MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "velnor_embed_firmware_resources: '${prefix}' is not a C identifier")
  endif()
  _velnor_firmware_folder(folder)
  _velnor_incbin_entry(pxa ${prefix}_pxa271 "${folder}/PXA271.bin")
  _velnor_incbin_entry(fpga ${prefix}_fpga "${folder}/FPGA.bin")
  get_target_property(dir ${target} BINARY_DIR)
  _velnor_add_embedding(${target} "${dir}/${target}_firmware_resources.S" "${pxa}${fpga}"
    "${folder}/PXA271.bin;${folder}/FPGA.bin")
endfunction()

# velnor_embed_record_images(<target>)
# Adds to <target> the record images A to N between the hidden symbols velnor_image_<L>_begin and
# velnor_image_<L>_end, and the generated length-word table, included as
# "update/images/ImageLengths.inc". Meant for velnor_images alone.
function(velnor_embed_record_images target)
  _velnor_firmware_folder(folder)
  set(body)
  set(files)
  foreach(letter IN LISTS VELNOR_RECORD_IMAGE_LETTERS)
    _velnor_incbin_entry(entry velnor_image_${letter} "${folder}/image_${letter}.bin")
    string(APPEND body "${entry}")
    list(APPEND files "${folder}/image_${letter}.bin")
  endforeach()
  get_target_property(dir ${target} BINARY_DIR)
  _velnor_add_embedding(${target} "${dir}/${target}_record_images.S" "${body}" "${files}")

  get_property(table GLOBAL PROPERTY VELNOR_FIRMWARE_TABLE)
  target_sources(${target} PRIVATE "${table}")
  target_include_directories(${target} PRIVATE ${CMAKE_BINARY_DIR}/generated)
endfunction()
