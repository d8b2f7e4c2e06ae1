# varn-host: the host file, records and output on their own, then the host
# driving both driver builds against the simulated plant over ptys (through
# varn_host_core, and as a subprocess). Included from tests/CMakeLists.txt,
# which defines varn_add_test.
varn_add_test(host_unit_test
  SOURCES integration/host_file_test.cpp integration/host_records_test.cpp
          integration/host_report_test.cpp
  LIBS varn_host_core varn_serial)

# The driver's two builds; the integration tests need both.
set(VARN_HOST_DRIVER_CE varn_ce)
set(VARN_HOST_DRIVER_X86 varn_x86)
if(TARGET ${VARN_HOST_DRIVER_CE} AND TARGET ${VARN_HOST_DRIVER_X86})
  varn_add_test(host_integration_test
    SOURCES integration/host_exports_test.cpp integration/host_program_test.cpp
            integration/host_hart_test.cpp integration/host_faults_test.cpp
            integration/host_fault_matrix_test.cpp integration/host_onboard_test.cpp
            integration/host_boards_test.cpp
    LIBS varn_host_core varn_serial)
  target_compile_definitions(host_integration_test PRIVATE
    VARN_DRIVER_CE="$<TARGET_FILE:${VARN_HOST_DRIVER_CE}>"
    VARN_DRIVER_X86="$<TARGET_FILE:${VARN_HOST_DRIVER_X86}>"
    VARN_NOT_A_DRIVER="$<TARGET_FILE:qorsdk>"
    VARN_HOST_PROGRAM="$<TARGET_FILE:varn-host>"
    VARN_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
  # The HART library's result codes, which HART tags report as their status.
  target_include_directories(host_integration_test PRIVATE ${PROJECT_SOURCE_DIR}/hart/include)
  add_dependencies(host_integration_test varn-host ${VARN_HOST_DRIVER_CE} ${VARN_HOST_DRIVER_X86})
endif()
