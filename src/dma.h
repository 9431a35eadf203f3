/*
 * Declares a probe that adds one fixed entry and returns 1.
 */
#ifndef VANTOREL_DMA_H
#define VANTOREL_DMA_H
int dma_probe(void);
#endif
