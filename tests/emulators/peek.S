// A few port accesses on an emulated PC, and what each read answered: the
// experiments that tell how an emulator's boards answer, beside the census.
// Built as a boot sector (BOOT defined: the answers go to the debug console
// port 0xE9, and the run ends with the line "peek: end" and QEMU's exit
// device) or as a DOS .COM
// (the answers go to standard output). The accesses are the table `ops`,
// which peek.sh writes into ops.inc: each entry an operation byte (0 read a
// byte, 1 write one, 2 wait that many milliseconds), a port word and a value
// byte, and 0xFF at the end. Each read prints "PPPP VV" and CR LF.
    .code16
    .text
    .globl _start
_start:
#ifdef BOOT
    xorw %ax, %ax
    movw %ax, %ds
    movw %ax, %ss
    movw $0x7C00, %sp
#endif
    cld
    movw $ops, %si
next:
    lodsb
    cmpb $0xFF, %al
    je done
    movb %al, %bl
    lodsw
    movw %ax, %dx
    lodsb
    movb %al, %bh
    cmpb $1, %bl
    je write
    cmpb $2, %bl
    je wait
    movw %dx, %ax
    call hex16
    movb $' ', %al
    call putc
    inb %dx, %al
    call hex8
    movb $13, %al
    call putc
    movb $10, %al
    call putc
    jmp next
write:
    movb %bh, %al
    outb %al, %dx
    jmp next
wait:
    // INT 15h function 86h: wait CX:DX microseconds.
    movb %bh, %al
    movb $0, %ah
    movw $1000, %cx
    mulw %cx
    movw %dx, %cx
    movw %ax, %dx
    movb $0x86, %ah
    int $0x15
    jmp next
done:
#ifdef BOOT
    // The closing line, for an emulator without an exit device (Bochs),
    // then QEMU's exit device.
    movw $closing, %si
1:  lodsb
    testb %al, %al
    jz 2f
    call putc
    jmp 1b
2:  movw $0xF4, %dx
    movb $0, %al
    outb %al, %dx
1:  hlt
    jmp 1b
#else
    movw $0x4C00, %ax
    int $0x21
#endif

putc:
    pushw %ax
    pushw %dx
#ifdef BOOT
    movw $0xE9, %dx
    outb %al, %dx
#else
    movb %al, %dl
    movb $2, %ah
    int $0x21
#endif
    popw %dx
    popw %ax
    ret

hex16:
    pushw %ax
    movb %ah, %al
    call hex8
    popw %ax
hex8:
    pushw %ax
    shrb $4, %al
    call nibble
    popw %ax
    andb $0x0F, %al
nibble:
    pushw %ax
    addb $'0', %al
    cmpb $'9', %al
    jbe 1f
    addb $'A' - '9' - 1, %al
1:  call putc
    popw %ax
    ret

#ifdef BOOT
closing:
    .asciz "peek: end\r\n"
#endif

ops:
#include "ops.inc"
    .byte 0xFF
#ifdef BOOT
    .org 510
    .byte 0x55, 0xAA
#endif
