# Shared part of the cross toolchains (armhf.cmake, aarch64.cmake): Debian's
# cross compiler for VARN_CROSS_TRIPLE, the test libraries from Debian's
# multiarch packages under /usr/lib/<triple> (scripts/install-deps.sh --arm),
# and VARN_CROSS_QEMU to run what the build and the tests start.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${VARN_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VARN_CROSS_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${VARN_CROSS_TRIPLE})

# Every object here is built by this one compiler, so GCC's notes on the
# parameter passing that changed in GCC 7.1 say nothing to us.
set(CMAKE_C_FLAGS_INIT -Wno-psabi)
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)

# A cross compiler looks for lld (-fuse-ld=lld) in its own program folders
# only: give it the machine's ld.lld there, through -B.
find_program(VARN_HOST_LLD ld.lld)
if(VARN_HOST_LLD)
  set(VARN_CROSS_PROGRAMS ${CMAKE_BINARY_DIR}/cross-programs)
  file(MAKE_DIRECTORY ${VARN_CROSS_PROGRAMS})
  file(CREATE_LINK ${VARN_HOST_LLD} ${VARN_CROSS_PROGRAMS}/ld.lld SYMBOLIC)
  foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT -B${VARN_CROSS_PROGRAMS}/)
  endforeach()
endif()

# The target's loader and libraries live at their multiarch places on this
# machine, so qemu needs no separate root.
find_program(VARN_QEMU ${VARN_CROSS_QEMU} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VARN_QEMU})
