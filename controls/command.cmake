# The flat push-button: face recipe, input helpers and the widget.
target_sources(lumetra_controls PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/command.h
  ${CMAKE_CURRENT_LIST_DIR}/command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_face.h
  ${CMAKE_CURRENT_LIST_DIR}/command_face.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_input.h
  ${CMAKE_CURRENT_LIST_DIR}/command_input.cpp
)

option(LUMETRA_BUILD_GALLERY "Build the manual gallery of button looks" OFF)
if(LUMETRA_BUILD_GALLERY AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/gallery/CMakeLists.txt)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/gallery ${CMAKE_CURRENT_BINARY_DIR}/gallery)
endif()
