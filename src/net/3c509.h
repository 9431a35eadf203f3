/*
 * Isolates and activates one 3c509 card per call; callers repeat until it returns 0.
 */
#ifndef VANTOREL_NET_3C509_H
#define VANTOREL_NET_3C509_H
int el3_probe(void);
#endif
