# Unit tests of the simulated plant (sim/, tools/varn-sim). Included from
# tests/CMakeLists.txt, which defines varn_add_test.
varn_add_test(sim_unit_test
  SOURCES unit/sim_modules_test.cpp unit/sim_plant_test.cpp unit/sim_server_test.cpp
          unit/sim_behaviour_test.cpp
  LIBS varn_sim varn_protocol)
target_compile_definitions(sim_unit_test PRIVATE
  VARN_EXAMPLE_PLANT="${PROJECT_SOURCE_DIR}/examples/plant.toml"
  VARN_DEMO_PLANT="${PROJECT_SOURCE_DIR}/examples/demo-plant.toml"
  VARN_SIM_PROGRAM="$<TARGET_FILE:varn-sim>")
add_dependencies(sim_unit_test varn-sim)
