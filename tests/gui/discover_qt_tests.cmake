# Run by ctest when it starts (through the include file vrx_add_qt_test writes): lists the test
# functions of a Qt Test program (its "-functions") and writes one test per function, named
# program.function, to TESTS_FILE. The list is made again once the program is newer than it.
#   EXE NAME TESTS_FILE TIMEOUT COST ENVIRONMENT (a list)
execute_process(COMMAND env QT_QPA_PLATFORM=offscreen ${EXE} -functions
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXE} -functions failed (${rc}):\n${out}${err}")
endif()
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*\\(\\)" functions "${out}")
if(NOT functions)
  message(FATAL_ERROR "${EXE} -functions listed no test function:\n${out}${err}")
endif()
set(content "")
foreach(f IN LISTS functions)
  string(REPLACE "()" "" f "${f}")
  string(APPEND content
         "add_test([==[${NAME}.${f}]==] [==[${EXE}]==] [==[${f}]==])\n"
         "set_tests_properties([==[${NAME}.${f}]==] PROPERTIES LABELS gui TIMEOUT ${TIMEOUT} COST ${COST}\n"
         "                     ENVIRONMENT [==[${ENVIRONMENT}]==])\n")
endforeach()
file(WRITE "${TESTS_FILE}" "${content}")
