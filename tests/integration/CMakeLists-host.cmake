# varn-host: the host file, records and output on their own, then the host
# driving both driver builds against the simulated plant over ptys (through
# varn_host_core, and as a subprocess); the three tools as a user runs them.
# Included from tests/CMakeLists.txt, which defines varn_add_test.
find_package(nlohmann_json 3.10 REQUIRED)

varn_add_test(host_unit_test
  SOURCES integration/host_file_test.cpp integration/host_records_test.cpp
          integration/host_report_test.cpp unit/host_cycle_test.cpp unit/tool_support_test.cpp
  LIBS varn_host_core varn_serial nlohmann_json::nlohmann_json)

# The host's copy of what each build serves, against the driver's tables
# (with the driver tests' stand-ins of the board libraries, which the tables
# name and never call here).
# docs/host-file.md's address-field tables, against the same tables.
foreach(line ce x86)
  varn_add_test(host_catalog_${line}_test
    SOURCES unit/host_catalog_test.cpp unit/host_file_doc_test.cpp unit/driver_board_libraries.cpp
    LIBS varn_driver_${line} platform_fake varn_host_catalog)
  target_compile_definitions(host_catalog_${line}_test PRIVATE VARN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endforeach()

# The driver's two builds; the integration tests need both.
set(VARN_HOST_DRIVER_CE varn_ce)
set(VARN_HOST_DRIVER_X86 varn_x86)
if(TARGET ${VARN_HOST_DRIVER_CE} AND TARGET ${VARN_HOST_DRIVER_X86})
  varn_add_test(host_integration_test
    SOURCES integration/host_exports_test.cpp integration/host_program_test.cpp
            integration/host_hart_test.cpp integration/host_faults_test.cpp
            integration/host_fault_matrix_test.cpp integration/host_onboard_test.cpp
            integration/host_boards_test.cpp integration/host_lines_test.cpp
    LIBS varn_host_core varn_serial nlohmann_json::nlohmann_json)
  target_compile_definitions(host_integration_test PRIVATE
    VARN_DRIVER_CE="$<TARGET_FILE:${VARN_HOST_DRIVER_CE}>"
    VARN_DRIVER_X86="$<TARGET_FILE:${VARN_HOST_DRIVER_X86}>"
    VARN_NOT_A_DRIVER="$<TARGET_FILE:qorsdk>"
    VARN_HOST_PROGRAM="$<TARGET_FILE:varn-host>"
    VARN_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples"
    VARN_VERSION="${PROJECT_VERSION}")
  # The HART library's result codes, which HART tags report as their status.
  target_include_directories(host_integration_test PRIVATE ${PROJECT_SOURCE_DIR}/hart/include)
  add_dependencies(host_integration_test varn-host ${VARN_HOST_DRIVER_CE} ${VARN_HOST_DRIVER_X86})

  varn_add_test(tools_integration_test
    SOURCES integration/tools_program_test.cpp integration/readme_walkthrough_test.cpp
    LIBS varn_sim nlohmann_json::nlohmann_json)
  target_compile_definitions(tools_integration_test PRIVATE
    VARN_HOST_PROGRAM="$<TARGET_FILE:varn-host>"
    VARN_SEND_PROGRAM="$<TARGET_FILE:varn-send>"
    VARN_SIM_PROGRAM="$<TARGET_FILE:varn-sim>"
    VARN_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples"
    VARN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VARN_VERSION="${PROJECT_VERSION}")
  add_dependencies(tools_integration_test varn-host varn-send varn-sim
                   ${VARN_HOST_DRIVER_CE} ${VARN_HOST_DRIVER_X86})
endif()
