/* The runtime's heap: first fit over one region, blocks in address order.
 * Plain portable code, so the host build tests it as well. */
#ifndef VANTOREL_HEAP_H
#define VANTOREL_HEAP_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The heap over [lo, hi); forgets every earlier block. */
void rt_heap_init(char *lo, char *hi);
/* Null when no free block is large enough. */
void *rt_malloc(size_t size);
/* Null is ignored. */
void rt_free(void *p);

#ifdef __cplusplus
}
#endif

#endif
