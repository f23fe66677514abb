# Tests never see the real user's configuration or runtime directories.
set(LUMETRA_TEST_HOME "${CMAKE_BINARY_DIR}/test-home")
file(MAKE_DIRECTORY "${LUMETRA_TEST_HOME}/config" "${LUMETRA_TEST_HOME}/runtime")
file(CHMOD "${LUMETRA_TEST_HOME}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(LUMETRA_TEST_ENV
    "QT_QPA_PLATFORM=offscreen"
    "XDG_CONFIG_HOME=${LUMETRA_TEST_HOME}/config"
    "XDG_RUNTIME_DIR=${LUMETRA_TEST_HOME}/runtime"
    "HOME=${LUMETRA_TEST_HOME}")

# lumetra_add_qt_test(<name> SOURCES ... LIBS ...): a Qt Test executable run offscreen.
function(lumetra_add_qt_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${LUMETRA_TEST_ENV}" TIMEOUT 300)
endfunction()

# lumetra_add_gtest(<name> SOURCES ... LIBS ...): a GoogleTest executable.
function(lumetra_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest_main ${ARG_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${LUMETRA_TEST_ENV}" TIMEOUT 300)
endfunction()
