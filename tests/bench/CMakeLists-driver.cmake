# Driver benchmarks, one per build, from the same source: the driver code
# against a platform that answers at once. Included from tests/bench/CMakeLists.txt.
foreach(line ce x86)
  varn_add_bench(driver_${line}_bench
    SOURCES driver_bench.cpp driver_bench_platform.cpp
    LIBS varn_driver_${line})
endforeach()
