/* The DOS side of the runtime: standard output through handle 1, interrupt
 * vectors through DOS (dos.asm), exit status through DOS. */
#include "../machine.h"
#include "../realmode/rt.h"

extern "C" {

/* Function 40h, write to a file handle: BX handle, CX count, DS:DX data.
 * Returns the bytes DOS took. A full disk takes fewer, and none at all
 * once full; the rest is dropped. With the carry flag set DOS wrote
 * nothing and AX holds an error code (a closed handle, a file open for
 * reading only), which is no count: the write ends there. */
static size_t dos_write(uint16_t handle, const char *buf, size_t len) {
    size_t written = 0;
    while (len) {
        struct rt_regs r = {0x4000, handle, (uint16_t)len, (uint16_t)(uintptr_t)buf};
        bool failed = rt_int21(&r);
        uint16_t done = r.ax;
        if (failed || done == 0 || done > len) break;
        buf += done;
        len -= done;
        written += done;
    }
    return written;
}

void rt_write(const char *buf, size_t len) {
    dos_write(1, buf, len);
}

/* Function 44h, 00h: the information of handle 1; bit 7 of DX is set for a
 * device, clear for a file. Should DOS refuse, the output is taken for a
 * device: written at each line, nothing is held back. */
int rt_write_each_line(void) {
    struct rt_regs r = {0x4400, 1, 0, 0};
    bool failed = rt_int21(&r);
    return failed || (r.dx & 0x80);
}

#if defined(VANTOREL_TEST_HOOKS) || defined(VANTOREL_TRACE)
/* Function 3Ch creates (or empties) a file, function 3Dh opens one, 3Eh
 * closes a handle; AX is the handle, or with the carry flag an error. */
static int dos_open(uint16_t function, const char *name) {
    struct rt_regs r = {function, 0, 0, (uint16_t)(uintptr_t)name};
    bool failed = rt_int21(&r);
    return failed ? -1 : (int)r.ax;
}
#endif

#ifdef VANTOREL_TRACE
/* The trace goes to VTRACE.LOG in the current directory, made afresh; should
 * it not be created, to standard output. DOS closes it at the end. */
static int trace_handle;

void rt_trace_write(const char *buf, size_t len) {
    if (!trace_handle) {
        trace_handle = dos_open(0x3C00, "VTRACE.LOG");
        if (trace_handle < 0) trace_handle = 1;
    }
    dos_write((uint16_t)trace_handle, buf, len);
}
#endif

#ifdef VANTOREL_TEST_HOOKS
static void dos_close(int handle) {
    struct rt_regs r = {0x3E00, (uint16_t)handle, 0, 0};
    rt_int21(&r);
}

/* Test reports go to a file of their own in the current directory, so that
 * they reach the test whatever standard output is (the console, NUL, a
 * file); should it not be created, they follow the census on standard
 * output. DOS closes the file when the program ends. */
static int report_handle;

void rt_debug_write(const char *buf, size_t len) {
    if (!report_handle) {
        report_handle = dos_open(0x3C00, "VTTEST.LOG");
        if (report_handle < 0) report_handle = 1;
    }
    dos_write((uint16_t)report_handle, buf, len);
}

/* A write DOS refuses (to a handle open for reading only) takes nothing:
 * its error code is not a count of bytes written. */
void rt_backend_checks(void) {
    static const char text[100] = "x";
    int handle = dos_open(0x3D00, "VTTEST.LOG");
    if (handle < 0) {
        rt_test_report("vantorel-test: refused write: the report file cannot be opened");
        return;
    }
    size_t taken = dos_write((uint16_t)handle, text, sizeof text);
    dos_close(handle);
    rt_test_report("vantorel-test: refused write: %u of %u bytes taken", (unsigned)taken,
                   (unsigned)sizeof text);
}
#endif

void rt_leave(int status) {
    struct rt_regs r = {(uint16_t)(0x4C00 | (uint8_t)status), 0, 0, 0};
    rt_int21(&r);
    for (;;) /* DOS does not come back */
        ;
}

/* getvect and setvect are DOS calls of their own, in dos.asm. */
}
