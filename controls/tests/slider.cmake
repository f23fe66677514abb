lumetra_add_qt_test(tst_panel3d SOURCES tst_panel3d.cpp LIBS lumetra_controls)
lumetra_add_qt_test(tst_slider SOURCES tst_slider.cpp LIBS lumetra_controls)
