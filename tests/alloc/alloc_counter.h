// Counts the calls into the allocator made by the current thread while
// counting is switched on.
//
// Linked only into the allocation test: in a plain build it replaces malloc,
// calloc, realloc, free (and the aligned variants) and every operator new and
// delete of the program, forwarding to the C library's allocator; in a build
// with AddressSanitizer or ThreadSanitizer the sanitizer owns the allocator,
// and the counter uses the sanitizer's allocation hooks instead, which see
// the same calls but do not tell them apart (they count as malloc and free).
#pragma once

#include <cstdint>

namespace alloccount {

struct Counts {
    uint64_t malloc_calls = 0;   // malloc, aligned_alloc, posix_memalign, memalign, valloc
    uint64_t calloc_calls = 0;
    uint64_t realloc_calls = 0;
    uint64_t free_calls = 0;
    uint64_t new_calls = 0;      // every operator new and new[]
    uint64_t delete_calls = 0;   // every operator delete and delete[]

    uint64_t total() const {
        return malloc_calls + calloc_calls + realloc_calls + free_calls + new_calls + delete_calls;
    }
};

// True when malloc & co. and operator new are counted separately (plain
// build); false when the sanitizer's hooks count them together.
bool counts_each_kind();

// Starts counting on this thread from zero.
void start();

// Stops counting on this thread and returns what was counted.
Counts stop();

// Runs fn with counting on and returns the counts.
template <typename Fn>
Counts count(Fn fn) {
    start();
    fn();
    return stop();
}

} // namespace alloccount
