# Tests of the HART I/O library (hart/) and of the simulated HART module.
# Included from tests/CMakeLists.txt, which defines varn_add_test.

# One test binary of a library build; its tests are registered as
# "<build>/<Suite>.<Test>" so that the builds' tests do not share names.
function(varn_hart_add_test name build)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main
                                        Threads::Threads)
  varn_register_gtest(${name} PREFIX "${build}/")
endfunction()

# Unit tests: the same sources once per library build, linked with that
# build's objects and the recording platform fake; plus the tests of what
# only the controller builds or only varnhart have.
set(VARN_HART_UNIT_SOURCES
  unit/hart_exchange_test.cpp
  unit/hart_identity_test.cpp
  unit/hart_passthrough_test.cpp
  unit/hart_analog_test.cpp
  unit/hart_hostile_replies_test.cpp
  unit/hart_exports_test.cpp)
set(VARN_HART_UNIT_SOURCES_morvelhart unit/hart_controller_test.cpp)
set(VARN_HART_UNIT_SOURCES_tindarhart unit/hart_controller_test.cpp unit/hart_ordinals_test.cpp)
set(VARN_HART_UNIT_SOURCES_varnhart unit/hart_varnhart_test.cpp unit/hart_ordinals_test.cpp)
foreach(build morvelhart tindarhart varnhart)
  varn_hart_add_test(${build}_unit_test ${build}
    SOURCES ${VARN_HART_UNIT_SOURCES} ${VARN_HART_UNIT_SOURCES_${build}}
    LIBS ${build}_objects platform_fake ${CMAKE_DL_LIBS})
  target_compile_definitions(${build}_unit_test PRIVATE
    VARN_HART_LIBRARY="$<TARGET_FILE:${build}>")
  add_dependencies(${build}_unit_test ${build})
endforeach()

# Each build's export header compiles on its own as C.
foreach(header morvelhart tindarhart varnhart hart_io)
  set(unit ${CMAKE_CURRENT_BINARY_DIR}/hart_headers/${header}.c)
  file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"${header}.h\"\n")
  list(APPEND VARN_HART_HEADER_UNITS ${unit})
endforeach()
add_library(hart_headers_c OBJECT ${VARN_HART_HEADER_UNITS})
target_include_directories(hart_headers_c PRIVATE ${PROJECT_SOURCE_DIR}/hart/include)
target_link_libraries(hart_headers_c PRIVATE varn_platform_headers)

# The simulated HART module and its field devices.
varn_add_test(hart_sim_unit_test SOURCES unit/hart_module_test.cpp LIBS varn_sim varn_protocol)

# End to end: each shared library over its real transport on a pty to the
# simulated module; the controller builds also to modules in the slots of the
# simulated controller.
set(VARN_HART_SLOT_SOURCES_morvelhart integration/hart_slot_integration_test.cpp)
set(VARN_HART_SLOT_SOURCES_tindarhart integration/hart_slot_integration_test.cpp)
foreach(build morvelhart tindarhart varnhart)
  string(TOUPPER ${build} define)
  varn_hart_add_test(${build}_integration_test ${build}
    SOURCES integration/hart_integration_test.cpp ${VARN_HART_SLOT_SOURCES_${build}}
    LIBS ${build} qorsdk uart varn_sim)
  target_compile_definitions(${build}_integration_test PRIVATE VARN_HART_${define})
endforeach()
