# Run by ctest when it starts (through a test directory's TEST_INCLUDE_FILES): lists the test
# functions of one Qt Test program and adds each as its own test, program.function, so that they run
# as separate processes side by side. The list is kept until the program is rebuilt.
# Input variables: VRX_QT_NAME, VRX_QT_EXE, VRX_QT_LIST (the cached list), VRX_QT_LABEL,
# VRX_QT_TIMEOUT, VRX_QT_ENV (the tests' environment), VRX_QT_DIR (their working directory).

if(NOT EXISTS "${VRX_QT_EXE}")
  # Shown as a failing test rather than silently missing.
  add_test("${VRX_QT_NAME}_NOT_BUILT" "${VRX_QT_NAME}_NOT_BUILT")
  set_tests_properties("${VRX_QT_NAME}_NOT_BUILT" PROPERTIES LABELS "${VRX_QT_LABEL}")
  return()
endif()

if(NOT EXISTS "${VRX_QT_LIST}" OR "${VRX_QT_EXE}" IS_NEWER_THAN "${VRX_QT_LIST}")
  set(ENV{QT_QPA_PLATFORM} offscreen)
  execute_process(COMMAND "${VRX_QT_EXE}" -functions
                  WORKING_DIRECTORY "${VRX_QT_DIR}"
                  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the test functions of ${VRX_QT_EXE} failed (${result}):\n${output}${errors}")
  endif()
  string(REPLACE "\n" ";" lines "${output}")
  set(functions "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)\\(\\)$")
      list(APPEND functions "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(NOT functions)
    message(FATAL_ERROR "${VRX_QT_EXE} -functions listed no test function:\n${output}${errors}")
  endif()
  file(WRITE "${VRX_QT_LIST}" "set(VRX_QT_FUNCTIONS [==[${functions}]==])\n")
endif()
include("${VRX_QT_LIST}")
foreach(function IN LISTS VRX_QT_FUNCTIONS)
  set(test "${VRX_QT_NAME}.${function}")
  add_test("${test}" "${VRX_QT_EXE}" "${function}")
  set_tests_properties("${test}" PROPERTIES LABELS "${VRX_QT_LABEL}" TIMEOUT "${VRX_QT_TIMEOUT}"
                       WORKING_DIRECTORY "${VRX_QT_DIR}" ENVIRONMENT "${VRX_QT_ENV}")
endforeach()
