/* The DOS side of the runtime: standard output through handle 1, interrupt
 * vectors through DOS, exit status through DOS. */
#include "../machine.h"
#include "../realmode/rt.h"

extern "C" {

/* INT 21h may change the upper halves of the 32-bit registers the compiled
 * code keeps values in; they are saved whole. */
#define DOS_CALL                                                                                   \
    "pushl %%ebp\n\tpushl %%esi\n\tpushl %%edi\n\tint $0x21\n\tpopl %%edi\n\tpopl %%esi\n\tpopl "  \
    "%%ebp"

/* Function 40h, write to a file handle: BX handle, CX count, DS:DX data.
 * Returns the bytes DOS took. A full disk takes fewer, and none at all
 * once full; the rest is dropped. With the carry flag set DOS wrote
 * nothing and AX holds an error code (a closed handle, a file open for
 * reading only), which is no count: the write ends there. */
static size_t dos_write(uint16_t handle, const char *buf, size_t len) {
    size_t written = 0;
    while (len) {
        uint32_t ax = 0x4000, bx = handle, cx = len, dx = (uint32_t)(uintptr_t)buf;
        bool failed;
        __asm__ volatile(DOS_CALL
                         : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "=@ccc"(failed)::"memory");
        uint16_t done = (uint16_t)ax;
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
    uint32_t ax = 0x4400, bx = 1, cx = 0, dx = 0;
    bool failed; /* the carry flag */
    __asm__ volatile(DOS_CALL : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "=@ccc"(failed)::"memory");
    return failed || (dx & 0x80);
}

#ifdef VANTOREL_TEST_HOOKS
/* Function 3Ch creates (or empties) a file, function 3Dh opens one, 3Eh
 * closes a handle; AX is the handle, or with the carry flag an error. */
static int dos_open(uint32_t function, const char *name) {
    uint32_t ax = function, bx = 0, cx = 0, dx = (uint32_t)(uintptr_t)name;
    bool failed;
    __asm__ volatile(DOS_CALL : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "=@ccc"(failed)::"memory");
    return failed ? -1 : (int)(uint16_t)ax;
}

static void dos_close(int handle) {
    uint32_t ax = 0x3E00, bx = (uint16_t)handle, cx = 0, dx = 0;
    __asm__ volatile(DOS_CALL : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)::"memory", "cc");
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
    uint32_t ax = 0x4C00 | (uint8_t)status;
    __asm__ volatile("int $0x21" ::"a"(ax));
    __builtin_unreachable();
}

/* Function 35h returns the vector in ES:BX. */
farptr getvect(int n) {
    uint32_t ax = 0x3500 | (uint8_t)n, bx = 0, cx = 0, dx = 0;
    __asm__ volatile("pushw %%es\n\t" DOS_CALL "\n\tmovw %%es, %%dx\n\tpopw %%es"
                     : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)::"memory", "cc");
    return FARPTR(dx, bx);
}

/* Function 25h takes the vector in DS:DX and replaces it with interrupts
 * disabled, so no interrupt sees half of it. It is called with interrupts
 * disabled as well, for a DOS that would write the two words as they come. */
void setvect(int n, farptr handler) {
    uint32_t ax = 0x2500 | (uint8_t)n, bx = FARPTR_SEG(handler), cx = 0, dx = FARPTR_OFF(handler);
    uint32_t flags = rt_irq_save();
    __asm__ volatile("pushw %%ds\n\tmovw %%bx, %%ds\n\t" DOS_CALL "\n\tpopw %%ds"
                     : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)::"memory", "cc");
    rt_irq_restore(flags);
}
}
