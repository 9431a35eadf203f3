/*
 * Declares the probe that returns 1 once the drive's configuration is accepted, else 0.
 */
#ifndef VANTOREL_CDU31A_H
#define VANTOREL_CDU31A_H

int cdu31a_probe(int port);

#endif
