/*
 * Start-up of the program on the boot floppy. The boot sector has loaded the
 * program at offset 0x100 of segment LOAD_SEG, as DOS would have, and jumps
 * here with interrupts enabled. The whole segment is the program's.
 */
#include "../realmode/rt.h"
#include "boot.h"

    .code16
    .section .start, "ax"
    .globl _start
_start:
    cli
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %ax, %ss
    movl $0xFFFE, %esp
    sti
    cld

    movw $__bss_start, %di      /* the zero-initialised data */
    movw $_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb

    pushl $0xFFFE
    calll rt_init
    addl $4, %esp
    calll main
    pushl %eax
    calll rt_exit

    .section .note.GNU-stack, "", @progbits
