/*
 * Checks one base port for an HP Plus card and prints it, filing no device.
 */
#ifndef VANTOREL_NET_HP_PLUS_H
#define VANTOREL_NET_HP_PLUS_H
int hpplus_probe(int port);
#endif
