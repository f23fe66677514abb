# The names a GoogleTest program gives its cases, as ctest lists them: the same in every run
# (ctest lists them again whenever the program is rebuilt, and `ctest -R` with a remembered
# name, --gtest_filter and ctest's timing history rely on them), and for parameterised cases
# words or values rather than a bare number, unless NUMBERED is set for the program.
#   cmake -DPROGRAM=<test program> [-DNUMBERED=ON] -P check_case_names.cmake

function(list_cases out)
  execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
                  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --gtest_list_tests ended with ${status}")
  endif()
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(cases "")
  foreach(line IN LISTS lines)
    # What GoogleTest prints after "#" (the parameter's value) is not part of the name.
    string(REGEX REPLACE " *#.*" "" line "${line}")
    if(line MATCHES "^  (.+)$")
      list(APPEND cases "${suite}${CMAKE_MATCH_1}")
    elseif(NOT line STREQUAL "")
      set(suite "${line}")
    endif()
  endforeach()
  set(${out} "${cases}" PARENT_SCOPE)
endfunction()

list_cases(first)
list_cases(second)
if(NOT first STREQUAL second)
  list(REMOVE_ITEM first ${second})
  list(JOIN first "\n  " changed)
  message(FATAL_ERROR "Case names that change from run to run:\n  ${changed}")
endif()

if(NOT NUMBERED)
  # A parameterised case is "Prefix/Suite.Test/Case". Without a name generator GoogleTest
  # calls the cases of each such test 0, 1, 2 ... in order; names made of values (an age of 21
  # is "21") do not run like that.
  set(tests "")
  foreach(name IN LISTS first)
    if(name MATCHES "^([^/]+/[^/]+)/([^/]+)$")
      set(test "${CMAKE_MATCH_1}")
      string(MAKE_C_IDENTIFIER "${test}" key)
      if(NOT DEFINED cases_${key})
        list(APPEND tests "${test}")
        set(cases_${key} "")
      endif()
      list(APPEND cases_${key} "${CMAKE_MATCH_2}")
    endif()
  endforeach()
  set(numbered "")
  foreach(test IN LISTS tests)
    string(MAKE_C_IDENTIFIER "${test}" key)
    list(LENGTH cases_${key} n)
    math(EXPR last "${n} - 1")
    set(counting "")
    foreach(i RANGE ${last})
      list(APPEND counting "${i}")
    endforeach()
    if(cases_${key} STREQUAL counting)
      list(APPEND numbered "${test}")
    endif()
  endforeach()
  if(numbered)
    list(JOIN numbered "\n  " numbered)
    message(FATAL_ERROR "Parameterised cases named only by their number; give the suite a "
                        "name generator (core/tests/case_names.h):\n  ${numbered}")
  endif()
endif()
list(LENGTH first count)
message(STATUS "${count} case names, the same in two runs")
