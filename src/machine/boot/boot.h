/* Where the boot sector puts the program: offset 0x100 of this segment, as
 * in a DOS program, so both targets share one link layout. */
#define LOAD_SEG 0x1000
/* Sectors the boot sector may load: the rest of the segment's first 64 KB. */
#define MAX_PROGRAM_SECTORS 127
