/* Heap blocks lie end to end from the start of the region to its end; each
 * begins with a header giving its length (header included) and whether it
 * is in use. Free neighbours are merged when an allocation walks past them. */
#include "heap.h"

#include <stdint.h>

struct block {
    size_t size;
    size_t used;
};

static const size_t align = sizeof(struct block);
static char *heap_lo, *heap_hi;

/* The region's length as an address difference: with 16-bit addresses a
 * heap of more than 32 KB is longer than a ptrdiff_t can say. */
static size_t heap_length(void) {
    return (size_t)((uintptr_t)heap_hi - (uintptr_t)heap_lo);
}

void rt_heap_init(char *lo, char *hi) {
    /* Blocks start on a multiple of the header's size. */
    uintptr_t a = ((uintptr_t)lo + align - 1) & ~(uintptr_t)(align - 1);
    heap_lo = (char *)a;
    heap_hi = hi;
    if ((uintptr_t)hi < a || heap_length() < 2 * align) {
        heap_hi = heap_lo; /* too small to hold anything */
        return;
    }
    heap_hi = heap_lo + (heap_length() & ~(align - 1));
    struct block *b = (struct block *)heap_lo;
    b->size = heap_length();
    b->used = 0;
}

void *rt_malloc(size_t size) {
    size_t limit = heap_length();
    if (size == 0) size = 1;
    if (size > limit) return 0;
    size_t need = (size + sizeof(struct block) + align - 1) & ~(align - 1);
    for (char *p = heap_lo; p < heap_hi;) {
        struct block *b = (struct block *)p;
        if (!b->used) {
            for (char *q = p + b->size; q < heap_hi && !((struct block *)q)->used; q = p + b->size)
                b->size += ((struct block *)q)->size;
            if (b->size >= need) {
                /* Split off the rest when it can hold a block of its own. */
                if (b->size - need >= 2 * align) {
                    struct block *rest = (struct block *)(p + need);
                    rest->size = b->size - need;
                    rest->used = 0;
                    b->size = need;
                }
                b->used = 1;
                return b + 1;
            }
        }
        p += b->size;
    }
    return 0;
}

void rt_free(void *ptr) {
    if (!ptr) return;
    ((struct block *)ptr - 1)->used = 0;
}

#if !__STDC_HOSTED__
extern "C" void *malloc(size_t size) __attribute__((alias("rt_malloc")));
extern "C" void free(void *p) __attribute__((alias("rt_free")));
#endif
