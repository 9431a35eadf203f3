; Start-up of the program on the boot floppy. The boot sector has loaded the
; program at offset 0x100 of its segment, as DOS would have, and jumps here
; with interrupts enabled. The whole segment is the program's.
    BITS 16
    CPU 8086
%include "rt.inc"

    extern rt_init, main, rt_exit, __bss_start, _end

    section .start progbits alloc exec
    global _start
_start:
    cli
    mov ax, cs
    mov ds, ax
    mov es, ax
    mov ss, ax
    mov sp, 0xFFFE
    sti
    cld

    mov di, __bss_start         ; the zero-initialised data
    mov cx, _end
    sub cx, di
    xor al, al
    rep stosb

    mov bx, 0xFFFE
    call rt_init
    call main
    call rt_exit                ; with main's result

    section .text
; void rt_restart_cpu(void): the processor's reset entry.
    global rt_restart_cpu
rt_restart_cpu:
    jmp 0xFFFF:0x0000
