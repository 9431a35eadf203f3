/* The census: every probe in its fixed order over its fixed ports, then the
 * report. The program takes no arguments and asks nothing. */
#include "cdu31a.h"
#include "dev.h"
#include "dma.h"
#include "hgc.h"
#include "kbd.h"
#include "lib/clib.h"
#include "lib/cons.h"
#include "lpt.h"
#include "machine/machine.h"
#include "net/3c509.h"
#include "net/hp-plus.h"
#include "net/icl16.h"
#include "net/ne.h"
#include "net/smc.h"
#include "net/wd.h"
#include "serial.h"

/* Calls a probe, marking the call in the machine's trace first, so that a
 * reader of the trace sees which probe made which accesses. The port is
 * worked out once, as the argument of probe_at, for the mark and the probe
 * alike. */
static int probe_at(const char *name, int (*probe)(int), int port) {
    probe_mark(name, port);
    return probe(port);
}
#define PROBE(probe, port) probe_at(#probe, probe, port)
#define PROBE_FIXED(probe) (probe_mark(#probe, -1), probe())

int main(void) {
    clrscr();
    writech(0, 0, ' ', 80, 0x70);
    writes(0, 0, "Vantorel", 0x70);
    printf("\n\nvantorel: version 0.2 (c) 2026 the Vantorel developers, free software\n"
           "          a census of the devices on the ISA bus of a PC/AT\n"
           "          published under the GNU General Public License, version 3 or later\n"
           "\n");
    init_dev();

    PROBE_FIXED(dma_probe);
    for (int i = 0; i < 16; i++)
        PROBE(smc_probe, 0x200 + 0x20 * i);
    for (int i = 0; i < 16; i++)
        PROBE(ne_probe, 0x200 + 0x20 * i);
    for (int i = 0; i < 16; i++)
        PROBE(wd_probe, 0x200 + 0x20 * i);
    for (int port = 0x200; port <= 0x300; port += 0x10)
        PROBE(icl16_probe, port);
    for (int port = 0x200; port < 0x360; port += 0x20)
        PROBE(hpplus_probe, port);

    static const int serial_ports[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
    for (int i = 0; i < 4; i++)
        PROBE(serial_probe, serial_ports[i]);

    static const int lpt_ports[3] = {0x3BC, 0x378, 0x278};
    for (int i = 0; i < 3; i++)
        PROBE(lpt_probe, lpt_ports[i]);

    PROBE_FIXED(hgc_probe);
    PROBE_FIXED(kbd_probe);

    static const int cdu31a_ports[8] = {0x230, 0x320, 0x330, 0x340, 0x360, 0x634, 0x654, 0x1F88};
    for (int i = 0; i < 8; i++)
        PROBE(cdu31a_probe, cdu31a_ports[i]);

    /* Each call isolates one more card; the last finds none. */
    while (PROBE_FIXED(el3_probe))
        ;

    dump_devices();
    return 0;
}
