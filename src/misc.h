#ifndef VANTOREL_MISC_H
#define VANTOREL_MISC_H

#include <stdint.h>

/* The low 16 bits of the BIOS timer tick count, about 18.2 ticks a second. */
int16_t gettick(void);

#endif
