# Cross toolchain for 32-bit ARM (ARMv7-A, NEON, hard-float) with Debian's
# g++-arm-linux-gnueabihf. Tests run under qemu-arm on Debian's armhf runtime
# (libc6:armhf, libstdc++6:armhf), which qemu finds through binfmt / its
# default prefix, so no -L sysroot is passed.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
# The library's platform choice (see CMakeLists.txt).
set(OVN_TARGET armhf CACHE STRING "Target platform: host, armhf or aarch64")

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

set(OVN_ARM_FLAGS "-march=armv7-a -mfpu=neon -mfloat-abi=hard")
set(CMAKE_C_FLAGS_INIT "${OVN_ARM_FLAGS}")
# -Wno-psabi: silences the note that GCC 7.1 changed how some iterators are passed.
set(CMAKE_CXX_FLAGS_INIT "${OVN_ARM_FLAGS} -Wno-psabi")

set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf /usr/lib/arm-linux-gnueabihf)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(OVN_QEMU_ARM qemu-arm)
if(OVN_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${OVN_QEMU_ARM}" CACHE STRING "")
endif()
