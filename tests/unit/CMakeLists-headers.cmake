# Platform headers: signatures and record layouts (compile-time checks, plus a
# small run-time check in the C unit).
add_executable(platform_headers_test unit/platform_headers_test.c
                                     unit/platform_headers_cxx_test.cpp)
target_link_libraries(platform_headers_test PRIVATE varn_platform_headers)
add_test(NAME platform_headers COMMAND platform_headers_test)

# Each header compiles on its own, first in its unit, as C and as C++.
file(GLOB VARN_PLATFORM_HEADERS CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/platform/include/*.h)
set(VARN_HEADER_UNITS)
foreach(header ${VARN_PLATFORM_HEADERS})
  get_filename_component(stem ${header} NAME_WE)
  foreach(ext c cpp)
    set(unit ${CMAKE_CURRENT_BINARY_DIR}/standalone_headers/${stem}.${ext})
    file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"${stem}.h\"\n")
    list(APPEND VARN_HEADER_UNITS ${unit})
  endforeach()
endforeach()
add_library(platform_headers_standalone OBJECT ${VARN_HEADER_UNITS})
target_link_libraries(platform_headers_standalone PRIVATE varn_platform_headers)
