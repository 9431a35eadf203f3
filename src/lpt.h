/*
 * Declares the probe that pattern-tests one parallel port's data latch.
 */
#ifndef VANTOREL_LPT_H
#define VANTOREL_LPT_H
int lpt_probe(int port);
#endif
