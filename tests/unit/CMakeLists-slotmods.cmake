# Tests of the slot-module libraries (slotmods/) and of the register-level
# models of their modules (sim/). Included from tests/CMakeLists.txt, which
# defines varn_add_test.

# Unit tests: the libraries' objects with the recording platform fake.
varn_add_test(slotmods_unit_test
  SOURCES unit/slotmods_k690_test.cpp unit/slotmods_k710_test.cpp unit/slotmods_k720_test.cpp
  LIBS qor_k690_objects qor_k710_objects qor_k720_objects platform_fake)

# The models on their own: the Microwire EEPROM decoded from its lines, the
# scripted inputs, the counters, latches and registers, and the plant kinds.
varn_add_test(sim_register_models_test
  SOURCES unit/sim_register_models_test.cpp
  LIBS varn_sim)
target_compile_definitions(sim_register_models_test PRIVATE
  VARN_SLOT_MODULES_PLANT="${PROJECT_SOURCE_DIR}/examples/slot-modules-plant.toml")

# End to end: each shared library through the controller SDK to its model in
# a slot of the simulated controller. The K690 tests load fresh copies of the
# library (a power cycle needs a new library instance), so they do not link it.
varn_add_test(slotmods_integration_test
  SOURCES integration/slotmods_k690_test.cpp integration/slotmods_k720_test.cpp
  LIBS qor_k720 qorsdk os_services varn_sim ${CMAKE_DL_LIBS})
target_compile_definitions(slotmods_integration_test PRIVATE
  VARN_K690_LIBRARY="$<TARGET_FILE:qor_k690>")
target_include_directories(slotmods_integration_test PRIVATE
  ${PROJECT_SOURCE_DIR}/slotmods/qor_k690/include)
add_dependencies(slotmods_integration_test qor_k690)

# The K710's interrupt routine on the service thread against the
# application's threads: labelled for the ThreadSanitizer run, like
# controller_interrupt_test.
add_executable(slotmods_k710_interrupt_test integration/slotmods_k710_test.cpp)
target_link_libraries(slotmods_k710_interrupt_test PRIVATE qor_k710 qorsdk varn_sim GTest::gtest
                                                           GTest::gtest_main Threads::Threads)
varn_register_gtest(slotmods_k710_interrupt_test LABELS concurrency)

# Each library's header compiles on its own as C, and the C exports keep
# their signatures (checked at compile time).
foreach(library qor_k690 qor_k710 qor_k720)
  set(unit ${CMAKE_CURRENT_BINARY_DIR}/slotmods_headers/${library}.c)
  file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"${library}.h\"\n")
  list(APPEND VARN_SLOTMODS_HEADER_UNITS ${unit})
endforeach()
add_library(slotmods_headers_c OBJECT ${VARN_SLOTMODS_HEADER_UNITS} unit/slotmods_signatures.c)
target_include_directories(slotmods_headers_c PRIVATE ${PROJECT_SOURCE_DIR}/slotmods/qor_k690/include
                                                      ${PROJECT_SOURCE_DIR}/slotmods/qor_k710/include
                                                      ${PROJECT_SOURCE_DIR}/slotmods/qor_k720/include)
target_link_libraries(slotmods_headers_c PRIVATE varn_platform_headers)
