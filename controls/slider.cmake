target_sources(lumetra_controls PRIVATE ${CMAKE_CURRENT_LIST_DIR} /
               panel3d.h ${CMAKE_CURRENT_LIST_DIR} / panel3d.cpp ${CMAKE_CURRENT_LIST_DIR} /
               slider.h ${CMAKE_CURRENT_LIST_DIR} / slider.cpp ${CMAKE_CURRENT_LIST_DIR} /
               slider_art.h ${CMAKE_CURRENT_LIST_DIR} / slider_art.cpp ${CMAKE_CURRENT_LIST_DIR} /
               slider_accessible.h ${CMAKE_CURRENT_LIST_DIR} / slider_accessible.cpp)
