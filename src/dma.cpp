/* The DMA controller is on every AT at fixed ports; it is listed without
 * touching it. */
#include "dma.h"

#include "dev.h"

int dma_probe(void) {
    struct isadev *dev = alloc_isadev();
    setisadevname(dev, "DMA channels");
    setisadevport(dev, 0);
    addisadev(dev);
    return 1;
}
