# The expansion-board libraries. The three share export names (usWait, Cslow,
# Test_EEPROM), so each test binary loads them with dlopen, one scope each
# (tests/integration/board_library.h): against the recording platform fake
# (board_unit_test), and against the simulated controller's board model
# (board_integration_test). Included from tests/CMakeLists.txt, which defines
# varn_add_test.
varn_add_test(board_unit_test
  SOURCES unit/board_frame_test.cpp
  LIBS platform_fake ${CMAKE_DL_LIBS})
varn_add_test(board_integration_test
  SOURCES integration/board_library_test.cpp integration/board_model_test.cpp
  LIBS qorsdk os_services varn_sim ${CMAKE_DL_LIBS})
foreach(test board_unit_test board_integration_test)
  target_include_directories(${test} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/integration)
  target_compile_definitions(${test} PRIVATE
    VARN_BOARD_LIBRARY_DIR="${CMAKE_LIBRARY_OUTPUT_DIRECTORY}")
  add_dependencies(${test} ZB302K ZB302 ZB301)
endforeach()
