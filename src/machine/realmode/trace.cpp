/* The tracing build (VTRACE.COM, vantorel-trace.img): every port access,
 * interrupt the engine takes, delay and probe mark as one line, in the
 * format of the host's trace with the BIOS tick count in the first column,
 * e.g. "            12 out8 0x0244 0x00".
 *
 * A line made inside an interrupt entry (the probe's callback) or with
 * interrupts disabled waits in a buffer: the DOS side writes the trace
 * through DOS, which must not be entered from an interrupt and may enable
 * interrupts, which the probe has disabled. The lines go out in their order
 * at the next one made outside, and at the end of the run. */
#include "../../lib/clib.h"
#include "../machine.h"
#include "format.h"
#include "rt.h"

#include <stdarg.h>

static char pending[2048];
static uint16_t pending_len;
static char flushing[sizeof pending];
static uint16_t lost; /* lines the buffer had no room for */

void rt_trace_flush(void) {
    uint16_t flags = rt_irq_save();
    if (!(flags & 0x200)) return; /* interrupts disabled: later */
    uint16_t n = pending_len;
    for (uint16_t i = 0; i < n; i++)
        flushing[i] = pending[i];
    pending_len = 0;
    uint16_t dropped = lost;
    lost = 0;
    rt_irq_restore(flags);
    rt_trace_write(flushing, n);
    if (dropped) {
        char line[48];
        int len = snprintf(line, sizeof line, "trace: %u lines lost\r\n", (unsigned)dropped);
        rt_trace_write(line, (size_t)len);
    }
}

/* One line; written out at once unless it is made inside an entry. */
static void trace(bool in_entry, const char *fmt, ...) {
    char line[80];
    uint32_t ticks = (uint32_t)peekw(0x40, 0x6E) << 16 | peekw(0x40, 0x6C);
    int n = snprintf(line, sizeof line, "%14lu ", (unsigned long)ticks);
    va_list ap;
    va_start(ap, fmt);
    n += rt_vsnprintf(line + n, sizeof line - (size_t)n - 2, fmt, ap);
    va_end(ap);
    if (n > (int)sizeof line - 3) n = sizeof line - 3;
    line[n++] = '\r';
    line[n++] = '\n';
    uint16_t flags = rt_irq_save();
    if (pending_len + n <= (int)sizeof pending) {
        for (int i = 0; i < n; i++)
            pending[pending_len + i] = line[i];
        pending_len = (uint16_t)(pending_len + n);
    } else {
        lost++;
    }
    rt_irq_restore(flags);
    if (!in_entry && irqprobe_depth == 0) rt_trace_flush();
}

extern "C" {

/* From machine.asm, after each access: kind 0 in8, 1 out8, 2 in16, 3 out16. */
void rt_trace_port(int kind, uint16_t port, uint16_t value) {
    static const char *const names[4] = {"in8 ", "out8", "in16", "out16"};
    trace(false, kind & 2 ? "%s 0x%04X 0x%04X" : "%s 0x%04X 0x%02X", names[kind & 3], port, value);
}

/* From irq.asm, as line N's entry calls the engine. */
void rt_trace_irq(int line) {
    trace(true, "int  0x%02X", line < 8 ? 0x08 + line : 0x70 + line - 8);
}

void rt_trace_delay(unsigned ms) {
    trace(false, "delay %u", ms);
}

void probe_mark(const char *probe, int port) {
    if (port < 0)
        trace(false, "probe %s", probe);
    else
        trace(false, "probe %s 0x%X", probe, (unsigned)port);
}
}
