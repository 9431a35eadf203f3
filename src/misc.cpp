#include "misc.h"

#include "machine/machine.h"

/* The timer interrupt's BIOS handler advances the double word at 0040:006C;
 * its low word is read in one access. */
int16_t gettick(void) {
    return (int16_t)peekw(0x40, 0x6C);
}
