# varn-host: end-to-end polling of the demo plant, paced at 115200 baud.
if(TARGET varn_ce AND TARGET varn_x86)
  varn_add_bench(host_bench SOURCES host_bench.cpp LIBS varn_host_core)
  target_compile_definitions(host_bench PRIVATE
    VARN_DRIVER_CE="$<TARGET_FILE:varn_ce>"
    VARN_DRIVER_X86="$<TARGET_FILE:varn_x86>"
    VARN_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
  add_dependencies(host_bench varn_ce varn_x86)
endif()

# varn-host polling several lines, a worker process per line.
if(TARGET varn_x86)
  varn_add_bench(host_lines_bench SOURCES host_lines_bench.cpp)
  find_package(nlohmann_json 3.10 REQUIRED)
  target_link_libraries(host_lines_bench PRIVATE nlohmann_json::nlohmann_json)
  target_compile_definitions(host_lines_bench PRIVATE VARN_HOST_PROGRAM="$<TARGET_FILE:varn-host>")
  add_dependencies(host_lines_bench varn-host varn_x86)
endif()
