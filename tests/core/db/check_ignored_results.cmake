# Compiles ignored_results.cpp once with every case switched on and expects the compiler to object to
# each ignored result by its name.
#   cmake -DCOMPILER=... -DINCLUDE=... -DSOURCE=... "-DRESULTS=save;empty;..." -P check_ignored_results.cmake
set(defines "")
foreach(result IN LISTS RESULTS)
  list(APPEND defines -DIGNORE_${result})
endforeach()
execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only -I${INCLUDE} ${defines} ${SOURCE}
                OUTPUT_VARIABLE out ERROR_VARIABLE out)
set(missing "")
foreach(result IN LISTS RESULTS)
  if(NOT out MATCHES "ignoring return value of [^\n]*::${result}\\(")
    list(APPEND missing ${result})
  endif()
endforeach()
list(LENGTH RESULTS n)
if(n EQUAL 0)
  message(FATAL_ERROR "no results to check")
endif()
if(missing)
  message(FATAL_ERROR "an ignored result of ${missing} compiles without a word:\n${out}")
endif()
message(STATUS "each of the ${n} ignored results is objected to")
