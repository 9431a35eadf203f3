/*
 * Probes one base port for an ICL EtherTeam card, as EISA from 0x1000 up.
 */
#ifndef VANTOREL_NET_ICL16_H
#define VANTOREL_NET_ICL16_H
int icl16_probe(int port);
#endif
