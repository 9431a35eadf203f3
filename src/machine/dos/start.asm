; Start-up of VANTOREL.COM. DOS loads the file at offset 0x100 of a segment
; of its own, with CS = DS = ES = SS at the program segment prefix and the
; stack pointer at the top of what it could give, at most the end of the
; segment.
    BITS 16
    CPU 8086
%include "rt.inc"

    extern rt_init, main, rt_exit, __bss_start, _end

    section .start progbits alloc exec
    global _start
_start:
    cld
    ; The program's data and its stack must fit below the stack pointer
    ; DOS gave us; what lies between them is the heap, which may be empty
    ; (the census then files what it can).
    mov ax, _end + RT_STACK_BYTES
    cmp ax, sp
    jbe .fits
    mov dx, no_memory
    mov ah, 0x09                ; print the text up to the '$'
    int 0x21
    mov ax, 0x4C01
    int 0x21

.fits:
    mov di, __bss_start         ; the zero-initialised data
    mov cx, _end
    sub cx, di
    xor al, al
    rep stosb

    ; Ctrl-Break is ignored: DOS would otherwise end the program at its next
    ; DOS call, which may be one of those that hook or restore the IRQ
    ; vectors, leaving vectors that point into freed memory. DOS puts the
    ; vector back when the program ends.
    mov ax, 0x2523
    mov dx, ignore_break
    int 0x21

    mov bx, sp
    call rt_init
    call main
    call rt_exit                ; with main's result

ignore_break:
    iret

    section .rodata
no_memory:
    db "vantorel: not enough memory", 13, 10, "$"
