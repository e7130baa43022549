# cmake -DSOURCE=file -DDESTINATION=file -P copy-if-missing.cmake
# Copies SOURCE to DESTINATION only when DESTINATION does not exist, and
# never touches an existing one.
if(NOT DEFINED SOURCE OR NOT DEFINED DESTINATION)
  message(FATAL_ERROR "copy-if-missing: SOURCE and DESTINATION are needed")
endif()
if(NOT EXISTS "${DESTINATION}")
  get_filename_component(folder "${DESTINATION}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(COPY_FILE "${SOURCE}" "${DESTINATION}")
  message(STATUS "Seeded ${DESTINATION}")
endif()
