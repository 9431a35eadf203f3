/* The census: every probe in its fixed order over its fixed ports, then the
 * report. The program takes no arguments and asks nothing. */
#include "dev.h"
#include "dma.h"
#include "lib/clib.h"
#include "lib/cons.h"
#include "lpt.h"
#include "machine/machine.h"
#include "net/3c509.h"
#include "net/icl16.h"

int main(void) {
    clrscr();
    writech(0, 0, ' ', 80, 0x70);
    writes(0, 0, "Vantorel", 0x70);
    printf("\n\nvantorel: version 0.2 (c) 2026 the Vantorel developers, free software\n"
           "          a census of the devices on the ISA bus of a PC/AT\n"
           "          published under the GNU General Public License, version 3 or later\n"
           "\n");
    init_dev();

    dma_probe();

    for (int port = 0x200; port <= 0x300; port += 0x10)
        icl16_probe(port);

    static const int lpt_ports[3] = {0x3BC, 0x378, 0x278};
    for (int i = 0; i < 3; i++)
        lpt_probe(lpt_ports[i]);

    while (el3_probe())
        ;

    dump_devices();
    return 0;
}
