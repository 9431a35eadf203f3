; MUL, IMUL, DIV, IDIV and the divide error: its handler stores the
; saved IP (the 8086: after the DIV; the 80286: the DIV itself).
%include "common.inc"
    START
    push ds
    xor ax, ax
    mov ds, ax
    mov word [0], divide_error
    mov [2], cs
    pop ds
    mov al, 0x80
    mov bl, 2
    mul bl              ; 0100, CF OF
    RESULT ax
    FLAGS OC
    mov ax, 0xFFFF
    mov bx, 0xFFFF
    imul bx             ; DX:AX = 1, CF OF clear
    RESULT ax
    RESULT dx
    FLAGS OC
    mov al, -128
    mov bl, 2
    imul bl             ; FF00, CF OF
    RESULT ax
    FLAGS OC
    mov dx, 0x0001
    mov ax, 0x0005
    mov bx, 0x0010
    div bx              ; 10005h / 10h = 1000h rem 5
    RESULT ax
    RESULT dx
    mov ax, -7
    mov bl, 2
    idiv bl             ; AL = -3, AH = -1
    RESULT ax
    mov word [resume], after_div
    mov ax, 0x1000
    mov bl, 0
    div bl              ; divide error
after_div:
    RESULT ax
    ; -128 as a byte quotient: an overflow on the 8086 only
    mov word [resume], after_idiv
    mov ax, -256
    mov bl, 2
    idiv bl
after_idiv:
    RESULT ax
    END
; Stores the saved IP less the address after the division (8086: 0;
; 80286: -2, the division itself), returns after it.
divide_error:
    mov bp, sp
    mov cx, [bp]
    sub cx, [resume]
    RESULT cx
    mov cx, [resume]
    mov [bp], cx
    mov ax, 0xDEAD
    iret
resume dw 0
