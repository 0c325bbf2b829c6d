# Runs "cmake --install" of BUILD_DIR into a fresh STAGE_DIR and fails unless
# every path of EXPECTED_FILES (relative to the stage) exists afterwards, and
# the installed ODBCINST_INI has a section for each of EXPECTED_DRIVER_NAMES
# naming the installed DRIVER_LIBRARY.
file(REMOVE_RECURSE ${STAGE_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${STAGE_DIR}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(missing "")
foreach(path IN LISTS EXPECTED_FILES)
  if(NOT EXISTS ${STAGE_DIR}/${path})
    list(APPEND missing ${path})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "not installed: ${missing}")
endif()
list(LENGTH EXPECTED_FILES count)
message(STATUS "all ${count} expected files installed")

# The registration: each name's section, and the Driver= line within it.
if(EXPECTED_DRIVER_NAMES)
  file(READ ${STAGE_DIR}/${ODBCINST_INI} registration)
  foreach(name IN LISTS EXPECTED_DRIVER_NAMES)
    string(FIND "${registration}" "[${name}]\n" start)
    if(start EQUAL -1)
      message(FATAL_ERROR "${ODBCINST_INI} registers no driver named \"${name}\"")
    endif()
    string(SUBSTRING "${registration}" ${start} -1 section)
    string(REGEX REPLACE "^([^\n]*\n[^[]*).*" "\\1" section "${section}")
    if(NOT section MATCHES "\nDriver=${STAGE_DIR}/${DRIVER_LIBRARY}\n")
      message(FATAL_ERROR "\"${name}\" does not name ${STAGE_DIR}/${DRIVER_LIBRARY}:\n${section}")
    endif()
  endforeach()
  list(LENGTH EXPECTED_DRIVER_NAMES count)
  message(STATUS "all ${count} driver names registered")
endif()
