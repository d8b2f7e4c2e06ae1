# 64-bit ARM (aarch64), run under qemu-aarch64: a processor whose every
# floating-point unit has fused multiply-add, where the compiler contracts
# a product and a sum unless told not to.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VARN_CROSS_TRIPLE aarch64-linux-gnu)
set(VARN_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
