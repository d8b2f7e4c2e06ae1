# Installs the build into a temporary prefix and uses it as a user would:
# the files are where the GNU directories put them; the prefix is moved (an
# installed tree finds its parts relative to itself); a program built with
# find_package(Varn) and one built with pkg-config link the SDK and load a
# driver build, and so does the README's program with its cc line; the man
# pages name the install's paths; the installed varn-host polls the installed example plant
# through both builds and names its installed doc page.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONSUMER_SOURCE=... -DREADME=... -DGENERATOR=...
#         -DC_COMPILER=... -DC_FLAGS=... -DPKG_CONFIG=... -DGROFF=... -DBINDIR=...
#         -DLIBDIR=... -DINCLUDEDIR=... -DDATADIR=... -DMANDIR=... -DDOCDIR=...
#         -P install_test.cmake
cmake_minimum_required(VERSION 3.25)

function(fail)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "${text}")
endfunction()

# Runs a command; fails the test, with its output, unless it exits 0. The
# standard output is left in out_var.
function(run out_var)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    string(JOIN " " command ${ARGN})
    fail("${command}: exit ${result}\n${out}\n${err}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

function(expect_in text pattern what)
  string(FIND "${text}" "${pattern}" at)
  if(at EQUAL -1)
    fail("${what}: no \"${pattern}\" in:\n${text}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run(out ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

set(expected
    ${BINDIR}/varn-host ${BINDIR}/varn-sim ${BINDIR}/varn-send
    ${LIBDIR}/libvarn_ce.so ${LIBDIR}/libvarn_x86.so ${LIBDIR}/libqorsdk.so ${LIBDIR}/libuart.so
    ${LIBDIR}/libmorvelhart.so ${LIBDIR}/libtindarhart.so ${LIBDIR}/libvarnhart.so
    ${LIBDIR}/libvarn_sim.so ${LIBDIR}/libqor_k690.so
    ${LIBDIR}/pkgconfig/varn.pc ${LIBDIR}/cmake/Varn/VarnConfig.cmake
    ${LIBDIR}/cmake/Varn/VarnConfigVersion.cmake
    ${INCLUDEDIR}/varn/qorsdk.h ${INCLUDEDIR}/varn/host_driver.h ${INCLUDEDIR}/varn/udrv_status.h
    ${INCLUDEDIR}/varn/varnhart.h ${INCLUDEDIR}/varn/qor_k690.h ${INCLUDEDIR}/varn/zb302.h
    ${DATADIR}/varn/examples/demo-plant.toml ${DATADIR}/varn/examples/host-ce.toml
    ${DATADIR}/varn/examples/host-x86.toml
    ${DOCDIR}/usage.md ${DOCDIR}/varn-send.md ${DOCDIR}/README.md)
if(WITH_MAN_PAGES)
  list(APPEND expected ${MANDIR}/man1/varn-host.1 ${MANDIR}/man1/varn-sim.1
       ${MANDIR}/man1/varn-send.1)
endif()
foreach(file ${expected})
  if(NOT EXISTS ${prefix}/${file})
    fail("not installed: ${file}")
  endif()
endforeach()
# The man pages, rendered as man shows them: the docs and examples where
# this install put them (not where the default prefix would), the README's
# commands for the tool as examples, and the other tools.
if(WITH_MAN_PAGES)
  foreach(tool varn-host varn-sim varn-send)
    set(ENV{MANWIDTH} 400)
    run(page ${GROFF} -man -Tutf8 -P-cbou -rLL=400n ${prefix}/${MANDIR}/man1/${tool}.1)
    expect_in("${page}" "EXAMPLES" "${tool}.1")
    expect_in("${page}" "SEE ALSO" "${tool}.1")
    expect_in("${page}" "${prefix}/${DOCDIR}" "${tool}.1")
    string(FIND "${page}" "/usr/local/" usr_local)
    if(NOT usr_local EQUAL -1)
      fail("${tool}.1 names /usr/local:\n${page}")
    endif()
  endforeach()
  run(page ${GROFF} -man -Tutf8 -P-cbou -rLL=400n ${prefix}/${MANDIR}/man1/varn-host.1)
  expect_in("${page}" "VARN_PORT_" "varn-host.1")
  expect_in("${page}" "varn-host ${prefix}/${DATADIR}/varn/examples/host-x86.toml --cycles 3"
            "varn-host.1 example")
  expect_in("${page}" "VARN_PLANT=${prefix}/${DATADIR}/varn/examples/demo-plant.toml"
            "varn-host.1 example")
  expect_in("${page}" "varn-sim(1)" "varn-host.1")
  run(page ${GROFF} -man -Tutf8 -P-cbou -rLL=400n ${prefix}/${MANDIR}/man1/varn-sim.1)
  expect_in("${page}" "varn-sim ${prefix}/${DATADIR}/varn/examples/demo-plant.toml --log"
            "varn-sim.1 example")
endif()

# Nothing in the tree may lead back to the build: move it.
set(moved ${WORK_DIR}/moved)
file(RENAME ${prefix} ${moved})
set(missing_device ${WORK_DIR}/no-such-device)

# find_package(Varn).
set(consumer_build ${WORK_DIR}/cmake-consumer)
run(out ${CMAKE_COMMAND} -S ${CONSUMER_SOURCE} -B ${consumer_build} -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${moved} -DCMAKE_C_COMPILER=${C_COMPILER} "-DCMAKE_C_FLAGS=${C_FLAGS}")
run(out ${CMAKE_COMMAND} --build ${consumer_build})
run(out ${consumer_build}/consumer ${missing_device})
expect_in("${out}" "${missing_device}" "find_package consumer")
expect_in("${out}" "driver: 9 exports" "find_package consumer")

# pkg-config: its flags alone build a program that runs (the run path is
# in them), nothing on LD_LIBRARY_PATH.
unset(ENV{LD_LIBRARY_PATH})
set(ENV{PKG_CONFIG_PATH} ${moved}/${LIBDIR}/pkgconfig)
run(flags ${PKG_CONFIG} --cflags --libs varn)
run(driver_ce ${PKG_CONFIG} --variable=driver_ce varn)
string(STRIP "${flags}" flags)
string(STRIP "${driver_ce}" driver_ce)
separate_arguments(flags UNIX_COMMAND "${flags}")
separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS}")
run(out ${C_COMPILER} ${c_flags} "-DDRIVER_CE=\"${driver_ce}\"" ${CONSUMER_SOURCE}/consumer.c
    ${flags} -ldl -o ${WORK_DIR}/pkg-config-consumer)
run(out ${WORK_DIR}/pkg-config-consumer ${missing_device})
expect_in("${out}" "driver: 9 exports" "pkg-config consumer")

# The README's "Building a program": its program and its cc line, as written
# (the compiler of this build for cc, with this build's flags).
file(READ ${README} readme)
string(FIND "${readme}" "### Building a program" section)
if(section EQUAL -1)
  fail("README.md has no \"### Building a program\"")
endif()
string(SUBSTRING "${readme}" ${section} -1 readme)
string(REGEX MATCH "```c\n([^`]*)```" program "${readme}")
set(program "${CMAKE_MATCH_1}")
string(REGEX MATCH "\ncc ([^\n]*)\n" cc_line "${readme}")
set(cc_line "${CMAKE_MATCH_1}")
if(program STREQUAL "" OR cc_line STREQUAL "")
  fail("README.md's \"Building a program\" lacks its program or its cc line")
endif()
set(readme_dir ${WORK_DIR}/readme-program)
file(MAKE_DIRECTORY ${readme_dir})
file(WRITE ${readme_dir}/prog.c "${program}")
execute_process(COMMAND sh -c "${C_COMPILER} ${C_FLAGS} ${cc_line}" WORKING_DIRECTORY ${readme_dir}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  fail("README.md's cc ${cc_line}: exit ${result}\n${out}\n${err}")
endif()
set(ENV{VARN_PORT_COM3} ${missing_device})
execute_process(COMMAND ${readme_dir}/prog RESULT_VARIABLE result OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
unset(ENV{VARN_PORT_COM3})
if(NOT result EQUAL 1 OR NOT out STREQUAL "COM3 did not open: serial device error\n")
  fail("README.md's program: exit ${result}\n${out}\n${err}")
endif()

# The installed tools, on the installed examples.
set(examples ${moved}/${DATADIR}/varn/examples)
foreach(build ce x86)
  run(out ${moved}/${BINDIR}/varn-host ${examples}/host-${build}.toml
      --simulate ${examples}/demo-plant.toml --cycles 1 --interval 0 --json)
  expect_in("${out}" "\"event\":\"open\",\"build\":\"${build}\"" "installed varn-host")
  expect_in("${out}" "\"driver\":\"${moved}/${LIBDIR}/libvarn_${build}.so\"" "installed varn-host")
  expect_in("${out}" "\"event\":\"read\"" "installed varn-host")
endforeach()
run(out ${moved}/${BINDIR}/varn-send --help)
expect_in("${out}" "${moved}/${DOCDIR}/varn-send.md" "installed varn-send --help")

file(REMOVE_RECURSE ${WORK_DIR})
