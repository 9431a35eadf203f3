/*
 * Start-up of VANTOREL.COM. DOS loads the file at offset 0x100 of a segment
 * of its own, with CS = DS = ES = SS at the program segment prefix and the
 * stack pointer at the top of what it could give, at most the end of the
 * segment.
 */
#include "../realmode/rt.h"
#include "../realmode/cpu386.inc"

    .code16
    .section .start, "ax"
    .globl _start
_start:
    cld
    jump_unless_386 old_cpu
    movzwl %sp, %esp            /* the compiled code addresses the stack through ESP */

    /* The program's data, the heap's minimum and the stack must fit below
     * the stack pointer DOS gave us. */
    movw $_end + RT_STACK_BYTES, %ax
    cmpw %sp, %ax
    jbe 2f
    movw $no_memory, %dx
    jmp 3f
old_cpu:
    movw $no_386, %dx
3:  movb $0x09, %ah                /* print the text up to the '$' */
    int $0x21
    movw $0x4C01, %ax
    int $0x21

2:  movw $__bss_start, %di      /* the zero-initialised data */
    movw $_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb

    /* Ctrl-Break is ignored: DOS would otherwise end the program at its next
     * DOS call, which may be one of those that hook or restore the IRQ
     * vectors, leaving vectors that point into freed memory. DOS puts the
     * vector back when the program ends. */
    movw $0x2523, %ax
    movw $ignore_break, %dx
    int $0x21

    movzwl %sp, %eax
    pushl %eax
    calll rt_init
    addl $4, %esp
    calll main
    pushl %eax
    calll rt_exit

ignore_break:
    iretw

no_memory:
    .ascii "vantorel: not enough memory\r\n$"
no_386:
    .ascii "vantorel: this program needs a 386 or later\r\n$"

    .section .note.GNU-stack, "", @progbits
