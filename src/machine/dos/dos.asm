; The DOS calls of the DOS runtime: its software interrupt for dos.cpp, and
; the interrupt vectors, which DOS keeps.
    BITS 16
    CPU 8086
%include "rt.inc"

    section .text

%include "intcall.inc"
    intcall rt_int21, 0x21

; farptr getvect(int n): function 35h returns the vector in ES:BX.
    global getvect
getvect:
    push si
    push di
    push bp
    mov al, bl
    mov ah, 0x35
    int 0x21
    mov dx, es
    mov ax, ds
    mov es, ax
    pop bp
    pop di
    pop si
    ret

; void setvect(int n, farptr handler): offset in DX, segment in CX.
; Function 25h takes the vector in DS:DX and replaces it with interrupts
; disabled, so no interrupt sees half of it. It is called with interrupts
; disabled as well, for a DOS that would write the two words as they come.
    global setvect
setvect:
    push si
    push di
    push bp
    pushf
    cli
    mov al, bl
    mov ah, 0x25
    push ds
    mov ds, cx
    int 0x21
    pop ds
    popf
    pop bp
    pop di
    pop si
    ret
