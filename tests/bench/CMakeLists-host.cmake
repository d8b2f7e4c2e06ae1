# varn-host: end-to-end polling of the demo plant, paced at 115200 baud.
if(TARGET varn_ce AND TARGET varn_x86)
  varn_add_bench(host_bench SOURCES host_bench.cpp LIBS varn_host_core)
  target_compile_definitions(host_bench PRIVATE
    VARN_DRIVER_CE="$<TARGET_FILE:varn_ce>"
    VARN_DRIVER_X86="$<TARGET_FILE:varn_x86>"
    VARN_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
  add_dependencies(host_bench varn_ce varn_x86)
endif()
