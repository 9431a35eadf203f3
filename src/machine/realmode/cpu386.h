/*
 * For the start-up code: the compiled program uses the 386's 32-bit
 * registers, so it must not run on an earlier processor. This check uses
 * only 8086 instructions. The 8086 and 80186 always read the flag bits 12
 * to 15 as set; the 286 in real mode always reads bits 12 to 14 as clear.
 * Jumps to the label when the processor is older than a 386.
 */
    .macro jump_unless_386 label
    pushf
    pushf
    popw %ax
    andw $0x0FFF, %ax           /* try to clear bits 12 to 15 */
    pushw %ax
    popf
    pushf
    popw %ax
    andw $0xF000, %ax
    cmpw $0xF000, %ax
    je 8f                       /* they stay set: 8086 or 80186 */
    movw $0x7000, %ax           /* try to set bits 12 to 14 */
    pushw %ax
    popf
    pushf
    popw %ax
    popf
    testw $0x7000, %ax
    jnz 9f
    jmp \label                  /* they stay clear: 286 */
8:  popf
    jmp \label
9:
    .endm
