# Fails when a comment, a help text or a document speaks of the program as it was rather than as
# it is: of an "original" program or window, or of what it "has always" done. A reader needs to
# know what the code does and why, not a history that the repository's log already keeps.
# Run as: cmake -DSOURCE_DIR=<top> -P CheckPresentTense.cmake
cmake_policy(SET CMP0009 NEW)  # no globbing through the test sysroot's links

set(patterns
    "[Tt]he original (program|window|tool|application|dialog)"
    "(has|have|had) always (been|had|done|shown|kept|acted|waited|given|spelled)"
    "as (it|they|the [a-z]+) (has |have )?always"
    "always (did|had)[ .,)]")

set(folders app bench cli desktop docs portrun protocol scripts serial settings sim station
            stationapp tests update version packaging)
set(sources "")
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE found LIST_DIRECTORIES false
       "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.md"
       "${SOURCE_DIR}/${folder}/*.sh" "${SOURCE_DIR}/${folder}/*.in")
  list(APPEND sources ${found})
endforeach()
list(APPEND sources "${SOURCE_DIR}/README.md")

set(faults "")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    foreach(pattern IN LISTS patterns)
      if(line MATCHES "${pattern}")
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
        string(APPEND faults "  ${shown}:${number}: ${CMAKE_MATCH_0}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Speak of the program as it is now, not of what it was or has always done:\n${faults}")
endif()
