/*
 * Declares the SMC probe, which returns 1 for a printed card.
 */
#ifndef VANTOREL_NET_SMC_H
#define VANTOREL_NET_SMC_H
int smc_probe(int ioaddr);
#endif
