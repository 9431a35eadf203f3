/*
 * Declares the Hercules probe and the 6845 register access it uses.
 */
#ifndef VANTOREL_HGC_H
#define VANTOREL_HGC_H

int hgc_probe(void);
int in_mda(unsigned char reg);
void out_mda(unsigned char reg, int val);

#endif
