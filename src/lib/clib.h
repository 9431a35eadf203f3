/*
 * The small part of the C library the program uses, and nothing more.
 *
 * On the real-mode targets the runtime in the machine-access directory
 * supplies these functions. On the host they come from the system's C
 * library, except standard output and the heap: those are routed through the
 * simulated PC (printf writes to its DOS console, malloc can be made to fail
 * for tests), so the names are mapped onto the simulator backend's versions.
 *
 * Include this from .cpp files only, never from a header, so that the mapping
 * stays inside the program's own modules.
 */
#ifndef VANTOREL_CLIB_H
#define VANTOREL_CLIB_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#if __STDC_HOSTED__
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
extern "C" int vt_printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
extern "C" void *vt_malloc(size_t size);
extern "C" void vt_free(void *p);
#define printf vt_printf
#define malloc vt_malloc
#define free vt_free
#else
extern "C" {
int printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
int vsprintf(char *buf, const char *fmt, va_list ap);
int vsnprintf(char *buf, size_t size, const char *fmt, va_list ap);
int snprintf(char *buf, size_t size, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
void *malloc(size_t size);
void free(void *p);
size_t strlen(const char *s);
char *strcpy(char *dst, const char *src);
char *strncpy(char *dst, const char *src, size_t n);
int strcmp(const char *a, const char *b);
void *memcpy(void *dst, const void *src, size_t n);
void *memset(void *dst, int c, size_t n);
}
#endif

#endif
