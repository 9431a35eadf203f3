; INT6.COM, for the tests on DOSBox-X's 286: stays resident with a handler
; of the invalid-opcode interrupt (INT 6), which the 80286 raises for an
; instruction it does not have. The handler writes the address of that
; instruction to INT6.LOG in the current directory, as
; "invalid opcode at SSSS:OOOO", and ends the program that ran into it with
; exit status 6. The 8086 has no such interrupt.
    BITS 16
    CPU 8086
    org 0x100

start:
    jmp install

handler:
    sti
    push cs
    pop ds
    mov bp, sp
    mov ax, [bp + 2]            ; the instruction's CS, then its IP
    mov di, text_seg
    call hex4
    mov ax, [bp]
    mov di, text_off
    call hex4
    mov ah, 0x3C                ; create the file
    xor cx, cx
    mov dx, log_name
    int 0x21
    jc .leave
    mov bx, ax
    mov ah, 0x40
    mov cx, text_end - text
    mov dx, text
    int 0x21
    mov ah, 0x3E
    int 0x21
.leave:
    mov ax, 0x4C06
    int 0x21

; AX as four hexadecimal digits at DS:DI.
hex4:
    mov cx, 4
.digit:
    push cx
    mov cl, 4
    rol ax, cl
    pop cx
    mov bl, al
    and bl, 0x0F
    add bl, '0'
    cmp bl, '9'
    jbe .store
    add bl, 'A' - '9' - 1
.store:
    mov [di], bl
    inc di
    loop .digit
    ret

log_name:
    db "INT6.LOG", 0
text:
    db "invalid opcode at "
text_seg:
    db "0000:"
text_off:
    db "0000", 13, 10
text_end:

install:
    mov ax, 0x2506
    mov dx, handler
    int 0x21
    mov dx, (install - start + 0x100 + 15) / 16
    mov ax, 0x3100              ; stay resident, up to the installer
    int 0x21
