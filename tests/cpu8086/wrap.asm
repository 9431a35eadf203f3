; A word at offset FFFFh and the 1 MiB wrap. The 8086 takes the word's
; high byte from offset 0 of the segment; the 80286 takes interrupt 13,
; whose handler here stores the saved IP and skips the instruction.
%include "common.inc"
    START
    push ds
    xor ax, ax
    mov ds, ax
    mov word [13 * 4], segment_overrun
    mov [13 * 4 + 2], cs
    mov byte [0], 0x5A  ; linear 0
    pop ds
    mov byte [0xFFFF], 0x34
    mov byte [0x0000], 0x12
    mov bx, 0xFFFF
    mov ax, 0
the_load:
    mov ax, [bx]        ; 8086: 1234
after_load:
    RESULT ax
    ; FFFF:0010 is linear 0 with A20 masked
    push ds
    mov ax, 0xFFFF
    mov ds, ax
    mov al, [0x10]
    pop ds
    RESULT ax
    END
segment_overrun:
    mov bp, sp
    mov cx, [bp]
    sub cx, the_load
    RESULT cx
    mov word [bp], after_load
    mov ax, 0x0D0D
    iret
