# Cross toolchain for 64-bit ARM (ARMv8-A, A64) with Debian's
# g++-aarch64-linux-gnu. Tests run under qemu-aarch64 on Debian's arm64
# runtime (libc6:arm64, libstdc++6:arm64), which qemu finds through binfmt /
# its default prefix, so no -L sysroot is passed.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
# The library's platform choice (see CMakeLists.txt).
set(OVN_TARGET aarch64 CACHE STRING "Target platform: host, armhf or aarch64")

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /usr/lib/aarch64-linux-gnu)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(OVN_QEMU_AARCH64 qemu-aarch64)
if(OVN_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${OVN_QEMU_AARCH64}" CACHE STRING "")
endif()
