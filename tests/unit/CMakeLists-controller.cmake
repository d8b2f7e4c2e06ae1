# Tests of the simulated controller and of the platform libraries that serve
# it: the controller SDK's slot side, the board SDK, the module libraries and
# the OS services. Included from tests/CMakeLists.txt, which defines
# varn_add_test.
varn_add_test(controller_sdk_test
  SOURCES integration/controller_sdk_test.cpp integration/controller_devices_test.cpp
  LIBS qorsdk varn_sim)

# Threads against the controller: slot interrupts (a routine on the service
# thread against the application's threads) and slot routing (two threads on
# the slot bus). Labelled so that a ThreadSanitizer run can pick it (ctest -L
# concurrency); the tsan preset runs every test anyway.
add_executable(controller_interrupt_test integration/controller_interrupt_test.cpp
                                         integration/controller_routing_test.cpp)
target_link_libraries(controller_interrupt_test PRIVATE qorsdk varn_sim GTest::gtest
                                                        GTest::gtest_main Threads::Threads)
varn_register_gtest(controller_interrupt_test LABELS concurrency)

# The module libraries, once per controller line (K640 and K650 have a build
# per line with its own result convention).
foreach(line ce x86)
  varn_add_test(controller_modules_${line}_test
    SOURCES integration/controller_modules_test.cpp
    LIBS qor_k610 qor_k620f qor_k630 qor_k640_${line} qor_k650_${line} qor_k670 qorsdk varn_sim)
endforeach()
target_compile_definitions(controller_modules_ce_test PRIVATE VARN_TEST_LINE_X86=0)
target_compile_definitions(controller_modules_x86_test PRIVATE VARN_TEST_LINE_X86=1)

varn_add_test(controller_platform_test
  SOURCES integration/controller_board_test.cpp integration/controller_os_services_test.cpp
  LIBS zbboardsdk os_services qorsdk varn_sim)

varn_add_test(controller_plant_test
  SOURCES unit/controller_plant_test.cpp
  LIBS varn_sim)
target_compile_definitions(controller_plant_test PRIVATE
  VARN_CONTROLLER_PLANT="${PROJECT_SOURCE_DIR}/examples/controller-plant.toml")

# Backends written in C for the registry: one of the current table, one of
# an older version, one of a foreign table.
foreach(variant current old foreign)
  add_library(test_backend_${variant} SHARED fakes/backends/test_backend.c)
  string(TOUPPER ${variant} VARIANT)
  target_compile_definitions(test_backend_${variant} PRIVATE TEST_BACKEND_${VARIANT})
  target_include_directories(test_backend_${variant} PRIVATE
    ${PROJECT_SOURCE_DIR}/platform/controller/include)
  target_link_libraries(test_backend_${variant} PRIVATE varn_platform_headers)
endforeach()

# The backend the environment names, each case in a process of its own.
varn_add_test(controller_plant_env_test
  SOURCES integration/controller_plant_env_test.cpp
  LIBS qorsdk varn_controller)
target_compile_definitions(controller_plant_env_test PRIVATE
  VARN_CONTROLLER_PLANT="${PROJECT_SOURCE_DIR}/examples/controller-plant.toml"
  VARN_TEST_BACKEND_CURRENT="$<TARGET_FILE:test_backend_current>"
  VARN_TEST_BACKEND_OLD="$<TARGET_FILE:test_backend_old>"
  VARN_TEST_BACKEND_FOREIGN="$<TARGET_FILE:test_backend_foreign>"
  VARN_TEST_NO_ENTRY="$<TARGET_FILE:varn_controller>")
add_dependencies(controller_plant_env_test test_backend_current test_backend_old
                 test_backend_foreign varn_sim)

# The registry's checks of a table and its instances' lifetime.
varn_add_test(controller_registry_test
  SOURCES unit/controller_registry_test.cpp
  LIBS varn_controller)
