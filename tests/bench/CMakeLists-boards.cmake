# The board libraries: usWait's accuracy, and the cost of one analog read and
# one analog write against the simulated board. Included from
# tests/bench/CMakeLists.txt.
varn_add_bench(board_bench SOURCES board_bench.cpp LIBS qorsdk varn_sim ${CMAKE_DL_LIBS})
target_include_directories(board_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/integration)
target_compile_definitions(board_bench PRIVATE
  VARN_BOARD_LIBRARY_DIR="${CMAKE_LIBRARY_OUTPUT_DIRECTORY}")
add_dependencies(board_bench ZB302K ZB302 ZB301)
