# Builds each layering case and compares the outcome with the expected one. A hidden header must fail for the
# reason that it is not found, not for any other compile error.
#
# The cases are built in two runs of the build tool, one for the cases that must compile and one, going on
# after failures, for those that must not (each run of the build tool reads the whole build graph, which
# costs more than compiling a case). A case whose outcome the run does not show plainly is built again
# alone, which gives its verdict and its own compiler output.
set(failures 0)

# Builds one case alone and judges it.
function(check_alone target header outcome)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${target}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(outcome STREQUAL "COMPILES")
    if(NOT rc EQUAL 0)
      message(SEND_ERROR "${target}: \"${header}\" should compile, it did not:\n${out}")
      math(EXPR failures "${failures} + 1")
    else()
      message(STATUS "${target}: \"${header}\" compiles")
    endif()
  else()
    string(FIND "${out}" "${header}: No such file or directory" at)
    if(rc EQUAL 0)
      message(SEND_ERROR "${target}: \"${header}\" should be hidden, it compiled")
      math(EXPR failures "${failures} + 1")
    elseif(at EQUAL -1)
      message(SEND_ERROR "${target}: failed, but not because \"${header}\" is hidden:\n${out}")
      math(EXPR failures "${failures} + 1")
    else()
      message(STATUS "${target}: \"${header}\" is hidden")
    endif()
  endif()
  set(failures ${failures} PARENT_SCOPE)
endfunction()

set(compiling "")
set(hidden "")
foreach(c IN LISTS CASES)
  string(REPLACE "|" ";" f "${c}")
  list(GET f 0 target)
  list(GET f 2 outcome)
  if(outcome STREQUAL "COMPILES")
    list(APPEND compiling ${target})
  else()
    list(APPEND hidden ${target})
  endif()
endforeach()

# The build tool's flag for going on after a failed command; without one every case is built alone.
set(keep_going "")
if(GENERATOR MATCHES "Ninja")
  set(keep_going -- -k 0)
elseif(GENERATOR MATCHES "Makefiles")
  set(keep_going -- -k)
endif()

set(compiled_all FALSE)
if(compiling AND keep_going)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${compiling}
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(rc EQUAL 0)
    set(compiled_all TRUE)
  endif()
endif()
set(hidden_out "")
if(hidden AND keep_going)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${hidden} ${keep_going}
                  OUTPUT_VARIABLE hidden_out ERROR_VARIABLE hidden_out)
endif()

foreach(c IN LISTS CASES)
  string(REPLACE "|" ";" f "${c}")
  list(GET f 0 target)
  list(GET f 1 header)
  list(GET f 2 outcome)
  if(outcome STREQUAL "COMPILES" AND compiled_all)
    message(STATUS "${target}: \"${header}\" compiles")
    continue()
  endif()
  if(NOT outcome STREQUAL "COMPILES" AND keep_going)
    # The case's one include, not found: "<case>.cpp:1:10: fatal error: <header>: No such file or directory".
    string(REGEX REPLACE "^layering_" "" source "${target}")
    string(REGEX REPLACE "([][+.*?^$()|\\\\])" "\\\\\\1" header_re "${header}")
    if(hidden_out MATCHES "[/\\\\]${source}\\.cpp:[0-9]+:[0-9]+: fatal error: ${header_re}: No such file or directory")
      message(STATUS "${target}: \"${header}\" is hidden")
      continue()
    endif()
  endif()
  check_alone(${target} ${header} ${outcome})
endforeach()

list(LENGTH CASES n)
if(n EQUAL 0)
  message(FATAL_ERROR "no layering cases")
endif()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} of ${n} layering cases failed")
endif()
