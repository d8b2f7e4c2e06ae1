# Unit tests of the Varn driver against the recording platform fake: one test
# binary per driver build, built from the same sources. Included from
# tests/CMakeLists.txt, which defines varn_add_test.
set(VARN_DRIVER_TEST_SOURCES
  unit/driver_lifecycle_test.cpp
  unit/driver_header_test.cpp
  unit/driver_grammar_test.cpp
  unit/driver_group_test.cpp
  unit/driver_remote_test.cpp
  unit/driver_local_test.cpp
  unit/driver_slot_modules_test.cpp
  unit/driver_panel_test.cpp
  unit/driver_raw_test.cpp
  unit/driver_hart_test.cpp
  unit/driver_reply_test.cpp
  unit/driver_board_test.cpp
  unit/driver_board_libraries.cpp)

foreach(line ce x86)
  varn_add_test(driver_${line}_unit_test
    SOURCES ${VARN_DRIVER_TEST_SOURCES}
    LIBS varn_driver_${line} platform_fake)
endforeach()

# The line protocol every library shares: framing, the reply layer and its
# classifier, and the known lines that hold it and the simulator's framing.
varn_add_test(protocol_unit_test
  SOURCES unit/line_framing_test.cpp unit/reply_line_test.cpp unit/protocol_lines_test.cpp
  LIBS varn_protocol varn_sim)
