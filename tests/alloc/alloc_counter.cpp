/*
 * Tallies allocator calls per thread between start() and stop(), through one of two mechanisms
 * picked at compile time. In a sanitizer build two hooks registered during static initialisation
 * bump the counters; otherwise the definitions of malloc, free, operator new and the rest below
 * replace the library's, note the call and forward to the C library. Both paths meet in the same
 * two thread-local variables, so calls on a thread that has not called start() are served but not
 * counted. Code that runs inside an allocation must not allocate through these entry points
 * itself, or it would re-enter them.
 */
#include "alloc/alloc_counter.h"

#include <cerrno>
#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces the sanitizers through these macros, Clang through __has_feature. That test sits
// in a nested #if because a preprocessor without __has_feature could not parse the call in the
// same expression.
#define ALLOC_COUNTER_USES_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ALLOC_COUNTER_USES_HOOKS 1
#endif
#endif

#ifdef ALLOC_COUNTER_USES_HOOKS
// Part of every sanitizer runtime; GCC ships no header that declares it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void *, std::size_t),
                                                         void (*free_hook)(const volatile void *));
#endif

namespace alloccount {
namespace {

// Per thread, constant-initialised: reading them from inside malloc needs no
// allocation and no initialisation call.
thread_local bool t_counting = false;
// Keeps its values after stop() until the next start() on the same thread.
thread_local Counts t_counts;

} // namespace

// Clears the counters before raising the flag, so a second start() discards what the first one had
// gathered.
void start() {
    t_counts = Counts{};
    t_counting = true;
}

// Lowers the flag before copying. The counters are not cleared, so another stop() returns the same
// numbers again.
Counts stop() {
    t_counting = false;
    return t_counts;
}

} // namespace alloccount

#ifdef ALLOC_COUNTER_USES_HOOKS

// The sanitizer's allocator serves malloc, calloc, realloc and operator new
// alike and reports each allocation and release to these hooks.
namespace {

void on_allocate(const volatile void *, std::size_t) {
    if (alloccount::t_counting) alloccount::t_counts.malloc_calls++;
}

void on_release(const volatile void *) {
    if (alloccount::t_counting) alloccount::t_counts.free_calls++;
}

// The constructor of this global registers the hooks during static initialisation, so a test body
// needs no setup call.
struct InstallHooks {
    InstallHooks() { __sanitizer_install_malloc_and_free_hooks(on_allocate, on_release); }
} g_install_hooks;

} // namespace

bool alloccount::counts_each_kind() { return false; }

#else

// The C library's allocator under its internal names; the replacements below
// count and forward to it. They are noexcept like the C library's own
// declarations.
extern "C" {
// Forwarding to malloc or free by their public names would land in the replacements below and
// recurse without end.
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *p, std::size_t size);
void __libc_free(void *p);
void *__libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

using alloccount::t_counting;
using alloccount::t_counts;

// The member pointer picks the counter. Callers note the call before forwarding it, so an
// allocation that fails is counted too.
void note(uint64_t alloccount::Counts::*field) {
    if (t_counting) (t_counts.*field)++;
}

// Raises small alignments to that of max_align_t: where that is 16, a request for 4 is served with
// 16.
void *aligned(std::size_t alignment, std::size_t size) {
    if (alignment < alignof(std::max_align_t)) alignment = alignof(std::max_align_t);
    return __libc_memalign(alignment, size);
}

// Alignment 0 stands for the plain forms of new. Size 0 becomes 1 because operator new must return
// a non-null pointer even then. Memory comes straight from the __libc_ functions, so one new is
// not counted as a malloc as well.
void *new_or_throw(std::size_t size, std::size_t alignment) {
    note(&alloccount::Counts::new_calls);
    if (size == 0) size = 1;
    void *p = alignment == 0 ? __libc_malloc(size) : aligned(alignment, size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void *new_nothrow(std::size_t size, std::size_t alignment) noexcept {
    note(&alloccount::Counts::new_calls);
    if (size == 0) size = 1;
    return alignment == 0 ? __libc_malloc(size) : aligned(alignment, size);
}

// One release serves every form of delete, since both __libc_malloc and __libc_memalign blocks go
// back through __libc_free.
void delete_any(void *p) noexcept {
    note(&alloccount::Counts::delete_calls);
    __libc_free(p);
}

} // namespace

bool alloccount::counts_each_kind() { return true; }

extern "C" {

void *malloc(std::size_t size) noexcept {
    note(&alloccount::Counts::malloc_calls);
    return __libc_malloc(size);
}

void *calloc(std::size_t count, std::size_t size) noexcept {
    note(&alloccount::Counts::calloc_calls);
    return __libc_calloc(count, size);
}

void *realloc(void *p, std::size_t size) noexcept {
    note(&alloccount::Counts::realloc_calls);
    return __libc_realloc(p, size);
}

void free(void *p) noexcept {
    note(&alloccount::Counts::free_calls);
    __libc_free(p);
}

void *memalign(std::size_t alignment, std::size_t size) noexcept {
    note(&alloccount::Counts::malloc_calls);
    return __libc_memalign(alignment, size);
}

void *aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    note(&alloccount::Counts::malloc_calls);
    return __libc_memalign(alignment, size);
}

// Reports failure by return value and leaves *out untouched. The alignment must be a power of two
// no smaller than a pointer: 24 is refused because 24 & 23 is 16, while 32 & 31 is 0 and passes. A
// refused call is still counted.
int posix_memalign(void **out, std::size_t alignment, std::size_t size) noexcept {
    note(&alloccount::Counts::malloc_calls);
    if (alignment < sizeof(void *) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void *p = __libc_memalign(alignment, size);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}

void *valloc(std::size_t size) noexcept {
    note(&alloccount::Counts::malloc_calls);
    return __libc_memalign(4096, size);
}

} // extern "C"

void *operator new(std::size_t size) { return new_or_throw(size, 0); }
void *operator new[](std::size_t size) { return new_or_throw(size, 0); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept { return new_nothrow(size, 0); }
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept { return new_nothrow(size, 0); }
void *operator new(std::size_t size, std::align_val_t a) { return new_or_throw(size, static_cast<std::size_t>(a)); }
void *operator new[](std::size_t size, std::align_val_t a) { return new_or_throw(size, static_cast<std::size_t>(a)); }
void *operator new(std::size_t size, std::align_val_t a, const std::nothrow_t &) noexcept {
    return new_nothrow(size, static_cast<std::size_t>(a));
}
void *operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t &) noexcept {
    return new_nothrow(size, static_cast<std::size_t>(a));
}

// The size and alignment arguments are ignored in the forms below, as the release needs only the
// pointer.
void operator delete(void *p) noexcept { delete_any(p); }
void operator delete[](void *p) noexcept { delete_any(p); }
void operator delete(void *p, std::size_t) noexcept { delete_any(p); }
void operator delete[](void *p, std::size_t) noexcept { delete_any(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { delete_any(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { delete_any(p); }
void operator delete(void *p, std::align_val_t) noexcept { delete_any(p); }
void operator delete[](void *p, std::align_val_t) noexcept { delete_any(p); }
void operator delete(void *p, std::size_t, std::align_val_t) noexcept { delete_any(p); }
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept { delete_any(p); }
void operator delete(void *p, std::align_val_t, const std::nothrow_t &) noexcept { delete_any(p); }
void operator delete[](void *p, std::align_val_t, const std::nothrow_t &) noexcept { delete_any(p); }

#endif
