# Tests never see the real user's configuration or runtime directories.
set(LUMETRA_TEST_HOME "${CMAKE_BINARY_DIR}/test-home")
file(MAKE_DIRECTORY "${LUMETRA_TEST_HOME}/config" "${LUMETRA_TEST_HOME}/runtime")
file(CHMOD "${LUMETRA_TEST_HOME}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(LUMETRA_TEST_ENV
    "QT_QPA_PLATFORM=offscreen"
    "XDG_CONFIG_HOME=${LUMETRA_TEST_HOME}/config"
    "XDG_RUNTIME_DIR=${LUMETRA_TEST_HOME}/runtime"
    "HOME=${LUMETRA_TEST_HOME}")
# What a test ends with when it ran, failed nothing, but left something out; ctest shows it as
# skipped rather than passed.
set(LUMETRA_SKIPPED_STATUS 77)
set(LUMETRA_TESTING_DIR "${CMAKE_CURRENT_LIST_DIR}")

include(GoogleTest)

# lumetra_add_test(<name> [GTEST [NUMBERED_CASES]] [TIMEOUT <seconds>] SOURCES ... [LIBS ...])
# A Qt Test executable run offscreen, or with GTEST a GoogleTest executable whose cases ctest
# lists one by one, under the names GoogleTest gives them, and beside them <name>_case_names,
# which checks that those names stay the same from run to run and that parameterised cases
# are named (core/tests/case_names.h); NUMBERED_CASES leaves a program whose parameterised
# cases are still numbered out of the second check. Both kinds see only the test home above;
# a Qt Test executable that skipped a row is reported as skipped.
function(lumetra_add_test name)
  cmake_parse_arguments(ARG "GTEST;NUMBERED_CASES" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_GTEST)
    target_link_libraries(${name} PRIVATE GTest::gtest_main ${ARG_LIBS})
    # Listed when ctest runs, so a build never has to start the (possibly sanitized) binary.
    # NO_PRETTY_VALUES: a case's ctest name is its GoogleTest name, never what GoogleTest
    # prints of its parameter (a dump of its bytes where it has no printer).
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
                         PROPERTIES ENVIRONMENT "${LUMETRA_TEST_ENV}" TIMEOUT ${ARG_TIMEOUT})
    if(ARG_NUMBERED_CASES)
      set(numbered ON)
    else()
      set(numbered OFF)
    endif()
    add_test(NAME ${name}_case_names
             COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${name}> -DNUMBERED=${numbered}
                     -P ${LUMETRA_TESTING_DIR}/check_case_names.cmake)
    set_tests_properties(${name}_case_names PROPERTIES ENVIRONMENT "${LUMETRA_TEST_ENV}"
                                                       TIMEOUT 60)
  else()
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    add_test(NAME ${name} COMMAND ${LUMETRA_TESTING_DIR}/run_qt_test.sh
                                  ${CMAKE_CURRENT_BINARY_DIR}/${name}.tap $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${LUMETRA_TEST_ENV}" TIMEOUT ${ARG_TIMEOUT}
                                            SKIP_RETURN_CODE ${LUMETRA_SKIPPED_STATUS})
  endif()
endfunction()

# The two tools above, on stand-in programs: a failure is never reported as skipped, unstable
# or numbered case names are refused.
add_test(NAME testing_tools
         COMMAND sh ${LUMETRA_TESTING_DIR}/tests/check_test_tools.sh
                 ${LUMETRA_TESTING_DIR}/run_qt_test.sh ${LUMETRA_TESTING_DIR}/check_case_names.cmake
                 ${CMAKE_COMMAND})
