/*
 * The 1.44 MB boot floppy: a boot sector, the program in the sectors after
 * it, and an empty FAT12 file system behind them, so the disk is also a
 * well-formed (empty) data disk. The boot parameter block reserves the boot
 * sector and the program's sectors, so no file can ever overwrite them.
 *
 * The BIOS loads the boot sector at 0000:7C00 and jumps to it with the boot
 * drive in DL. The boot sector reads the program sector by sector to
 * LOAD_SEG:0100 and jumps to it with DS = ES = SS = LOAD_SEG. The program
 * ends below 0x20000, so no read crosses a 64 KB boundary of the DMA.
 *
 * "program.bin" is found on the assembler's include path.
 */
#include "boot.h"

#define SECTORS_PER_TRACK 18
#define HEADS 2
#define RESERVED_SECTORS (1 + MAX_PROGRAM_SECTORS)
#define SECTORS_PER_FAT 9
#define ROOT_ENTRIES 224
#define TOTAL_SECTORS 2880

    .code16
    .text
    .globl _start
_start:
    jmp boot
    nop
    .ascii "VANTOREL"               /* maker */
    .word 512                       /* bytes per sector */
    .byte 1                         /* sectors per cluster */
    .word RESERVED_SECTORS
    .byte 2                         /* FATs */
    .word ROOT_ENTRIES
    .word TOTAL_SECTORS
    .byte 0xF0                      /* media: 3.5" 1.44 MB */
    .word SECTORS_PER_FAT
    .word SECTORS_PER_TRACK
    .word HEADS
    .long 0                         /* hidden sectors */
    .long 0                         /* large sector count */
    .byte 0                         /* drive number */
    .byte 0
    .byte 0x29                      /* the next three fields are present */
    .long 0x1AC0FFEE                /* volume serial number */
    .ascii "VANTOREL   "            /* volume label */
    .ascii "FAT12   "

boot:
    cli
    xorw %ax, %ax
    movw %ax, %ds
    movw %ax, %ss
    movw $0x7C00, %sp
    sti
    ljmp $0, $1f                    /* some BIOSes enter at 07C0:0000 */
1:  cld
    movb %dl, drive
    movw $LOAD_SEG, %ax
    movw %ax, %es
    movw $0x0100, %bx               /* ES:BX where the next sector goes */
    movw $1, %si                    /* its number counted from 0 */
    movw $program_sectors, %di      /* sectors still to read */

next_sector:
    /* Sector number to cylinder, head and sector. */
    movw %si, %ax
    xorw %dx, %dx
    movw $SECTORS_PER_TRACK, %cx
    divw %cx
    movb %dl, %cl
    incb %cl                        /* sectors count from 1 */
    movb %al, %dh
    andb $1, %dh                    /* head */
    shrw $1, %ax
    movb %al, %ch                   /* cylinder */
    movb drive, %dl
    movb $4, tries

read_sector:
    pushw %cx
    pushw %dx
    movw $0x0201, %ax               /* read one sector */
    int $0x13
    popw %dx
    popw %cx
    jnc sector_read
    decb tries
    jz failed
    pushw %dx
    xorb %ah, %ah                   /* reset the drive, then try again */
    int $0x13
    popw %dx
    jmp read_sector

sector_read:
    addw $512, %bx
    incw %si
    decw %di
    jnz next_sector

    movw $LOAD_SEG, %ax
    movw %ax, %ds
    movw %ax, %es
    cli
    movw %ax, %ss
    movw $0xFFFE, %sp
    sti
    ljmp $LOAD_SEG, $0x0100

failed:
    movw $message, %si
2:  lodsb
    testb %al, %al
    jz 3f
    movb $0x0E, %ah
    movw $0x0007, %bx
    int $0x10
    jmp 2b
3:  hlt
    jmp 3b

message:
    .asciz "vantorel: the program cannot be read from this disk\r\n"
drive:
    .byte 0
tries:
    .byte 0

    .org 510
    .word 0xAA55

program:
    .incbin "program.bin"
program_end:
    .set program_sectors, (program_end - program + 511) / 512

    /* An .org that moves backwards is an error: the program does not fit. */
    .org RESERVED_SECTORS * 512
    .byte 0xF0, 0xFF, 0xFF          /* first FAT: media byte, end of chain */
    .org (RESERVED_SECTORS + SECTORS_PER_FAT) * 512
    .byte 0xF0, 0xFF, 0xFF          /* second FAT */
    .org TOTAL_SECTORS * 512

    .section .note.GNU-stack, "", @progbits
