// A library preloaded into the program under test that makes its allocations fail, on
// every thread: from the FAILING_ALLOC_AFTER-th allocation on, every one of them, or, with
// FAILING_ALLOC_ONE_IN set, one in that many at random (a generator seeded with
// FAILING_ALLOC_SEED). Unset, nothing fails. With FAILING_ALLOC_COUNT set, the number of
// allocations asked for is written to standard error at exit, so that a test can aim its
// failures at the whole of a run. These variables are the test's, read only by this
// library.

#define _GNU_SOURCE
#include <errno.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* old, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);

static atomic_int g_configured;
static uint64_t g_after = UINT64_MAX;
static uint64_t g_one_in;
static uint64_t g_seed;
static atomic_uint_fast64_t g_count;

static uint64_t number_in(const char* name, uint64_t otherwise) {
  // getenv allocates nothing; strtoull neither.
  const char* text = getenv(name);
  return text != NULL && *text != '\0' ? strtoull(text, NULL, 10) : otherwise;
}

static void configure(void) {
  if (atomic_load(&g_configured)) return;
  g_after = number_in("FAILING_ALLOC_AFTER", UINT64_MAX);
  g_one_in = number_in("FAILING_ALLOC_ONE_IN", 0);
  g_seed = number_in("FAILING_ALLOC_SEED", 0);
  atomic_store(&g_configured, 1);
}

static int fails(void) {
  configure();
  const uint64_t n = atomic_fetch_add(&g_count, 1);
  if (n < g_after) return 0;
  if (g_one_in == 0) return 1;
  // splitmix64 of the seed and the allocation's number: the same seed fails the same
  // allocations, whichever thread makes them.
  uint64_t x = g_seed + n * 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  x ^= x >> 31;
  return x % g_one_in == 0;
}

void* malloc(size_t size) {
  if (fails()) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  if (fails()) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_calloc(count, size);
}

void* realloc(void* old, size_t size) {
  if (size != 0 && fails()) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_realloc(old, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
  if (fails()) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_memalign(alignment, size);
}

void* memalign(size_t alignment, size_t size) {
  return aligned_alloc(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
  void* p = aligned_alloc(alignment, size);
  if (p == NULL) return ENOMEM;
  *out = p;
  return 0;
}

__attribute__((destructor)) static void report_count(void) {
  if (getenv("FAILING_ALLOC_COUNT") == NULL) return;
  fprintf(stderr, "allocations: %llu\n", (unsigned long long)atomic_load(&g_count));
}
