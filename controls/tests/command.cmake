lumetra_add_qt_test(tst_command_face SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_command_face.cpp LIBS lumetra_controls)
lumetra_add_qt_test(tst_command SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_command.cpp LIBS lumetra_controls)
