# 32-bit ARM (armhf), the CE controller line's processor, run under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(VARN_CROSS_TRIPLE arm-linux-gnueabihf)
set(VARN_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
