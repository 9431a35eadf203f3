; A small DOS program for the agreement check's own test, until the 8086
; build of the DOS program is there: it reads the first parallel port's
; status and the master controller's mask, prints them and exits with 0.
cpu 8086
org 0x100
    mov dx, 0x379
    in al, dx
    call hex
    mov [status], ax
    in al, 0x21
    call hex
    mov [mask], ax
    mov ah, 0x09
    mov dx, text
    int 0x21
    mov ax, 0x4C00
    int 0x21
; AL as two hex digits in AX (low byte first).
hex:
    mov ah, al
    mov cl, 4
    shr al, cl
    and ah, 0x0F
    add ax, 0x3030
    cmp al, '9'
    jbe .1
    add al, 7
.1: cmp ah, '9'
    jbe .2
    add ah, 7
.2: ret
text db "agreement check: lpt1 status "
status db "xx, irq mask "
mask db "xx", 13, 10, "$"
