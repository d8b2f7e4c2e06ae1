# What `cmake --install` puts where (GNU directories): the tools and their
# man pages, the deliverable libraries (the driver builds, the HART builds and
# every shared library they or the tools load), the public C headers, the
# examples and the docs; a pkg-config file and a CMake package (Varn::<name>
# imported targets) for programs built against the libraries.
# Included last from the top CMakeLists.txt, once every target exists.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VARN_INSTALLED_TOOLS varn-host varn-sim varn-send)
# The libraries a deployment needs, found by following what these link: a
# library another part adds to their link graph is installed with them.
set(VARN_DELIVERABLE_ROOTS varn_ce varn_x86 morvelhart tindarhart varnhart uart
                           ${VARN_INSTALLED_TOOLS})
# The slot-module libraries: every shared library slotmods/ defines, so that
# a module library added there is installed without a change here.
get_property(VARN_SLOTMOD_TARGETS DIRECTORY ${PROJECT_SOURCE_DIR}/slotmods
             PROPERTY BUILDSYSTEM_TARGETS)
foreach(target ${VARN_SLOTMOD_TARGETS})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    list(APPEND VARN_DELIVERABLE_ROOTS ${target})
  endif()
endforeach()
# Loaded at run time rather than linked: the simulator behind VARN_PLANT.
set(VARN_LOADED_LIBRARIES varn_sim)

# Appends to out_var the shared libraries target links, directly or through
# other targets, itself included when it is one.
function(varn_shared_closure target out_var)
  set(found ${${out_var}})
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    if(NOT TARGET ${current} OR current IN_LIST found OR current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(type ${current} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
      list(APPEND found ${current})
    endif()
    set(links)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${current} LINK_LIBRARIES)
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    foreach(link IN LISTS links interface)
      # $<LINK_ONLY:x> and other wrappers name a target inside.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(TARGET ${link})
        get_target_property(aliased ${link} ALIASED_TARGET)
        if(aliased)
          set(link ${aliased})
        endif()
        get_target_property(imported ${link} IMPORTED)
        if(NOT imported)
          list(APPEND pending ${link})
        endif()
      endif()
    endforeach()
  endwhile()
  set(${out_var} ${found} PARENT_SCOPE)
endfunction()

set(VARN_INSTALLED_LIBRARIES ${VARN_LOADED_LIBRARIES})
foreach(root ${VARN_DELIVERABLE_ROOTS})
  varn_shared_closure(${root} VARN_INSTALLED_LIBRARIES)
endforeach()
list(REMOVE_DUPLICATES VARN_INSTALLED_LIBRARIES)

# Installed, a program finds the libraries beside it in the libdir and a
# library finds its siblings next to it, wherever the prefix is.
file(RELATIVE_PATH VARN_BIN_TO_LIB ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set_target_properties(${VARN_INSTALLED_TOOLS} PROPERTIES INSTALL_RPATH "$ORIGIN/${VARN_BIN_TO_LIB}")
set_target_properties(${VARN_INSTALLED_LIBRARIES} PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS ${VARN_INSTALLED_TOOLS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ${VARN_INSTALLED_LIBRARIES} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

# The public C headers: every outside interface, the driver's status values,
# the HART I/O library builds, the expansion-board and slot-module libraries.
# One directory: they include one another by name.
set(VARN_HEADER_DIR ${CMAKE_INSTALL_INCLUDEDIR}/varn)
file(GLOB VARN_PUBLIC_HEADERS CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/platform/include/*.h
     ${PROJECT_SOURCE_DIR}/driver/include/*.h
     ${PROJECT_SOURCE_DIR}/hart/include/*.h
     ${PROJECT_SOURCE_DIR}/boards/include/*.h
     ${PROJECT_SOURCE_DIR}/slotmods/*/include/*.h)
install(FILES ${VARN_PUBLIC_HEADERS} DESTINATION ${VARN_HEADER_DIR})

install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/varn/examples
        FILES_MATCHING PATTERN "*.toml")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}
        FILES_MATCHING PATTERN "*.md")
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Man pages from each tool's --help and --version, written when installing
# so that they name the paths of the prefix the install goes to (which
# `cmake --install --prefix` may choose then), with the README's examples.
find_program(VARN_HELP2MAN help2man)
if(VARN_HELP2MAN)
  foreach(tool ${VARN_INSTALLED_TOOLS})
    set(page ${CMAKE_BINARY_DIR}/man/${tool}.1)
    install(CODE "
      execute_process(
        COMMAND \"${CMAKE_COMMAND}\" -DHELP2MAN=${VARN_HELP2MAN}
                -DPROGRAM=$<TARGET_FILE:${tool}> -DTOOL=${tool} -DOUTPUT=${page}
                -DREADME=${PROJECT_SOURCE_DIR}/README.md
                -DSOURCE_DOCDIR=${PROJECT_SOURCE_DIR}/docs
                \"-DPREFIX=\${CMAKE_INSTALL_PREFIX}\" -DDOCDIR=${CMAKE_INSTALL_DOCDIR}
                -DDATADIR=${CMAKE_INSTALL_DATADIR} \"-DTOOLS=${VARN_INSTALLED_TOOLS}\"
                -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
        RESULT_VARIABLE result)
      if(NOT result EQUAL 0)
        message(FATAL_ERROR \"man page of ${tool}: \${result}\")
      endif()")
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
else()
  message(STATUS "help2man not found: no man pages (scripts/install-deps.sh installs it)")
endif()

# The libraries a program links or loads, as Varn::<name>: the platform
# libraries, the HART builds, the driver builds (not the simulator, whose
# C++ headers are not installed).
set(VARN_PACKAGE_LIBRARIES ${VARN_INSTALLED_LIBRARIES})
list(REMOVE_ITEM VARN_PACKAGE_LIBRARIES ${VARN_LOADED_LIBRARIES} varn_serial)
set(VARN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Varn)
configure_package_config_file(
  ${PROJECT_SOURCE_DIR}/cmake/VarnConfig.cmake.in ${CMAKE_BINARY_DIR}/package/VarnConfig.cmake
  INSTALL_DESTINATION ${VARN_CMAKE_DIR}
  PATH_VARS VARN_HEADER_DIR CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/VarnConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/VarnConfig.cmake
              ${CMAKE_BINARY_DIR}/package/VarnConfigVersion.cmake
        DESTINATION ${VARN_CMAKE_DIR})

# pkg-config: the headers and the SDK; the driver builds as variables. The
# prefix is found from the file's own place, so the tree may be moved.
file(RELATIVE_PATH VARN_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" VARN_PC_TO_PREFIX "${VARN_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/varn.pc.in ${CMAKE_BINARY_DIR}/package/varn.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/varn.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
