/*
 * The sixteen entry points of the IRQ probe engine.
 *
 * The entry of line N pushes N and calls the common part, which saves every
 * register, moves to the program's segment and a private stack, runs
 * irqprobe_service(N) with interrupts disabled, and comes back with all
 * registers as the interrupted code had them, interrupts still disabled, and
 * with what irqprobe_service answered in place of N on the stack. When that
 * is non-zero the entry enables interrupts and chains to the handler saved
 * in irqprobe_old[N] as the processor would enter it (flags pushed, far
 * call), so that handler's IRET returns here. Then it counts itself out of
 * irqprobe_depth and returns from the interrupt.
 *
 * irqprobe_service answers 0 for a vector that held 0000:0000, which had no
 * handler (some BIOSes leave the vectors of unused slave lines so; jumping
 * to address 0 would run the vector table), and for an entry nested too
 * deeply: a line that interrupts faster than its handlers run would
 * otherwise nest entries without end, each on the interrupted stack. It has
 * ended the interrupt on both controllers then, and the entry returns with
 * interrupts disabled until its IRET, so that it cannot be nested in turn.
 *
 * The private stack is only in use while interrupts are disabled, so one is
 * enough: an interrupt nested inside the chained handler finds it free. An
 * entry that is nonetheless entered on the private stack (a handler of the
 * non-maskable interrupt that enables interrupts, or a callback that raises
 * one) stays on it: switching again would start the stack afresh over the
 * frames still in use below, and lose the saved stack pointer of the entry
 * it interrupted.
 */
    .code16
    .text

    .macro entry line
irq_entry_\line:
    pushw $\line
    call irq_common
    pushw %bp
    movw %sp, %bp
    cmpw $0, 2(%bp)             /* whether to chain, in the line's place */
    popw %bp
    je 1f
    sti
    pushfw
    lcallw *%cs:irqprobe_old + 4 * \line
1:  addw $2, %sp
    decw %cs:irqprobe_depth
    iretw
    .endm

    entry 0
    entry 1
    entry 2
    entry 3
    entry 4
    entry 5
    entry 6
    entry 7
    entry 8
    entry 9
    entry 10
    entry 11
    entry 12
    entry 13
    entry 14
    entry 15

/* On entry the interrupted stack holds: the near return, the line, then the
 * processor's IP, CS and FLAGS. The line's word is left there, replaced by
 * irqprobe_service's answer. */
irq_common:
    pushal
    pushw %ds
    pushw %es
    pushw %fs
    pushw %gs
    movw %sp, %bp
    movw %ss:42(%bp), %bx       /* the line: past 4 segments, 8 registers, the return */
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    cld
    movzwl %bx, %ebx
    movw %ss, %dx
    cmpw %ax, %dx
    jne 1f
    cmpl $irq_stack, %esp
    jb 1f
    cmpl $irq_stack_top, %esp
    ja 1f
    pushl %ebx                  /* already on the private stack */
    calll irqprobe_service
    addl $4, %esp
    jmp 2f
1:  movw %ss, irq_saved_ss
    movl %esp, irq_saved_esp
    movw %ax, %ss
    movl $irq_stack_top, %esp
    pushl %ebx
    calll irqprobe_service
    addl $4, %esp
    movw irq_saved_ss, %ss
    movl irq_saved_esp, %esp
2:  movw %ax, %ss:42(%bp)       /* BP, kept by the call, still addresses the frame */
    popw %gs
    popw %fs
    popw %es
    popw %ds
    popal
    ret

    .section .rodata
    .globl irq_entry_table
    .p2align 1
irq_entry_table:
    .word irq_entry_0, irq_entry_1, irq_entry_2, irq_entry_3
    .word irq_entry_4, irq_entry_5, irq_entry_6, irq_entry_7
    .word irq_entry_8, irq_entry_9, irq_entry_10, irq_entry_11
    .word irq_entry_12, irq_entry_13, irq_entry_14, irq_entry_15

    .bss
    .p2align 2
irq_saved_esp:
    .skip 4
irq_saved_ss:
    .skip 2
    .p2align 2
irq_stack:
    .skip 1024
irq_stack_top:

    .section .note.GNU-stack, "", @progbits
