/*
 * Test builds: what the check of the sixteen IRQ entry points (runtime.cpp)
 * needs in assembly. Empty in the program users get.
 *
 * rt_test_raise(line) enters the vector of an IRQ line with a software
 * interrupt, which the processor takes as it takes a hardware one (flags
 * pushed, interrupts disabled, far call), with every general register, the
 * extra segment registers and the direction flag holding known values.
 * Returns 1 when all of them, the stack pointer and the interrupt flag come
 * back as they went in, 0 otherwise.
 *
 * The sixteen handlers at rt_test_old_table stand in for the handlers the
 * engine chains to: the one of line N counts its calls in rt_test_chained[N]
 * and, when rt_test_storm holds N + 1, raises line N again, as a line that
 * interrupts faster than its handlers run would.
 */
#ifdef VANTOREL_TEST_HOOKS
    .code16
    .text

    .macro raise vector
    int $\vector
    ret
    .endm
raise_0: raise 0x08
raise_1: raise 0x09
raise_2: raise 0x0A
raise_3: raise 0x0B
raise_4: raise 0x0C
raise_5: raise 0x0D
raise_6: raise 0x0E
raise_7: raise 0x0F
raise_8: raise 0x70
raise_9: raise 0x71
raise_10: raise 0x72
raise_11: raise 0x73
raise_12: raise 0x74
raise_13: raise 0x75
raise_14: raise 0x76
raise_15: raise 0x77

    .macro old line vector
old_\line:
    incw %cs:rt_test_chained + 2 * \line
    cmpw $\line + 1, %cs:rt_test_storm
    jne 1f
    int $\vector
1:  iretw
    .endm
    old 0, 0x08
    old 1, 0x09
    old 2, 0x0A
    old 3, 0x0B
    old 4, 0x0C
    old 5, 0x0D
    old 6, 0x0E
    old 7, 0x0F
    old 8, 0x70
    old 9, 0x71
    old 10, 0x72
    old 11, 0x73
    old 12, 0x74
    old 13, 0x75
    old 14, 0x76
    old 15, 0x77

    .globl rt_test_raise
rt_test_raise:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushw %es
    pushw %fs
    pushw %gs
    movl 26(%esp), %eax         /* the line: past 3 segments, 4 registers, the return */
    andl $15, %eax
    /* Everything to compare with afterwards is on the stack, so that a
     * callback may raise another line from inside the entry. */
    pushfl                      /* 8(%esp): the flags before */
    movzwl raise_table(,%eax,2), %eax
    pushl %eax                  /* 4(%esp): the stub to call */
    leal -4(%esp), %eax
    pushl %eax                  /* (%esp): the stack pointer it must come back with */

    movw $0x1234, %ax
    movw %ax, %es
    movw $0x2345, %ax
    movw %ax, %fs
    movw $0x3456, %ax
    movw %ax, %gs
    movl $0x0BADF00D, %eax
    movl $0x11223344, %ebx
    movl $0x55667788, %ecx
    movl $0x99AABBCC, %edx
    movl $0xDDEEFF00, %esi
    movl $0x13579BDF, %edi
    movl $0x2468ACE0, %ebp
    std
    call *4(%esp)

    pushfl                      /* the flags after; the rest 4 bytes further up */
    cld
    cmpl $0x0BADF00D, %eax
    jne 1f
    cmpl $0x11223344, %ebx
    jne 1f
    cmpl $0x55667788, %ecx
    jne 1f
    cmpl $0x99AABBCC, %edx
    jne 1f
    cmpl $0xDDEEFF00, %esi
    jne 1f
    cmpl $0x13579BDF, %edi
    jne 1f
    cmpl $0x2468ACE0, %ebp
    jne 1f
    leal 4(%esp), %eax
    cmpl 4(%esp), %eax
    jne 1f
    movw %es, %ax
    cmpw $0x1234, %ax
    jne 1f
    movw %fs, %ax
    cmpw $0x2345, %ax
    jne 1f
    movw %gs, %ax
    cmpw $0x3456, %ax
    jne 1f
    movw %ds, %ax
    movw %cs, %bx
    cmpw %ax, %bx
    jne 1f
    /* The direction flag as set, the interrupt flag as it was. */
    movl (%esp), %eax
    testl $0x400, %eax
    jz 1f
    xorl 12(%esp), %eax
    testl $0x200, %eax
    jnz 1f
    movl $1, %eax
    jmp 2f
1:  xorl %eax, %eax
2:  addl $16, %esp
    popw %gs
    popw %fs
    popw %es
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl

    .section .rodata
    .p2align 1
raise_table:
    .word raise_0, raise_1, raise_2, raise_3, raise_4, raise_5, raise_6, raise_7
    .word raise_8, raise_9, raise_10, raise_11, raise_12, raise_13, raise_14, raise_15
    .globl rt_test_old_table
rt_test_old_table:
    .word old_0, old_1, old_2, old_3, old_4, old_5, old_6, old_7
    .word old_8, old_9, old_10, old_11, old_12, old_13, old_14, old_15

    .bss
    .globl rt_test_chained
    .p2align 1
rt_test_chained:
    .skip 32
    .globl rt_test_storm
rt_test_storm:
    .skip 2
#endif

    .section .note.GNU-stack, "", @progbits
