/*
 * Start-up of the program on the boot floppy. The boot sector has loaded the
 * program at offset 0x100 of segment LOAD_SEG, as DOS would have, and jumps
 * here with interrupts enabled. The whole segment is the program's.
 */
#include "../realmode/rt.h"
#include "../realmode/cpu386.inc"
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
    movw $0xFFFE, %sp
    sti
    cld
    jump_unless_386 old_cpu
    movzwl %sp, %esp            /* the compiled code addresses the stack through ESP */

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

old_cpu:
    movw $no_386, %si
1:  lodsb
    testb %al, %al
    jz 2f
    movb $0x0E, %ah
    movw $0x0007, %bx
    int $0x10
    jmp 1b
2:  hlt
    jmp 2b

no_386:
    .asciz "vantorel: this program needs a 386 or later\r\n"

    .text
    .globl rt_restart_cpu
rt_restart_cpu:
    ljmpw $0xFFFF, $0x0000

    .section .note.GNU-stack, "", @progbits
