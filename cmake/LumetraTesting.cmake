# Tests never see the real user's configuration or runtime directories.
set(LUMETRA_TEST_HOME "${CMAKE_BINARY_DIR}/test-home")
file(MAKE_DIRECTORY "${LUMETRA_TEST_HOME}/config" "${LUMETRA_TEST_HOME}/runtime")
file(CHMOD "${LUMETRA_TEST_HOME}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(LUMETRA_TEST_ENV
    "QT_QPA_PLATFORM=offscreen"
    "XDG_CONFIG_HOME=${LUMETRA_TEST_HOME}/config"
    "XDG_RUNTIME_DIR=${LUMETRA_TEST_HOME}/runtime"
    "HOME=${LUMETRA_TEST_HOME}")

include(GoogleTest)

# lumetra_add_test(<name> [GTEST] [TIMEOUT <seconds>] SOURCES ... [LIBS ...])
# A Qt Test executable run offscreen, or with GTEST a GoogleTest executable whose cases ctest
# lists one by one. Both see only the test home above.
function(lumetra_add_test name)
  cmake_parse_arguments(ARG "GTEST" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_GTEST)
    target_link_libraries(${name} PRIVATE GTest::gtest_main ${ARG_LIBS})
    # Listed when ctest runs, so a build never has to start the (possibly sanitized) binary.
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                         PROPERTIES ENVIRONMENT "${LUMETRA_TEST_ENV}" TIMEOUT ${ARG_TIMEOUT})
  else()
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${LUMETRA_TEST_ENV}" TIMEOUT ${ARG_TIMEOUT})
  endif()
endfunction()
