// The floor tracker's sorted insertion (vad_floor.cpp) in vector registers
// where the build has a fitting unit, chosen once for the build: SSE2 on x86
// hosts, NEON on ARM; elsewhere nothing is done and vad_floor.cpp inserts in
// plain C++.
//
//   bool vad_floor_insert(value, age, v)
//     for v below value[15]: puts v with age 1 at the first entry above v
//     (after any entries equal to it); the entries from there on move up
//     one place with their ages and the last one falls out. Returns false,
//     having done nothing, without a vector unit.
#pragma once

#if defined(__SSE2__)
#include "vad/vad_floor_insert_sse2.h"
#elif defined(__ARM_NEON)
#include "vad/vad_floor_insert_neon.h"
#else
#include "vad/vad_floor_insert_plain.h"
#endif
