; PUSH SP, INT/IRET, INTO, LOOP, JCXZ, far CALL and RET.
%include "common.inc"
    START
    push sp
    pop ax
    mov bx, sp
    sub ax, bx          ; 8086: -2; 80286: 0
    RESULT ax
    push ds
    xor ax, ax
    mov ds, ax
    mov word [0x80 * 4], handler
    mov [0x80 * 4 + 2], cs
    mov word [4 * 4], overflow
    mov [4 * 4 + 2], cs
    pop ds
    mov ax, 1
    stc
    int 0x80            ; the handler adds 10h, IF clear inside
    RESULT ax
    FLAGS C             ; restored by IRET
    mov al, 0x7F
    add al, 1
    into                ; taken
    mov al, 1
    add al, 1
    into                ; not taken
    RESULT dx
    mov cx, 5
    xor ax, ax
l1: add ax, cx
    loop l1             ; 5+4+3+2+1
    RESULT ax
    RESULT cx
    mov bx, 0x1234
    jcxz skip
    mov bx, 0
skip:
    RESULT bx
    call 0x1000:farproc
    RESULT ax
    RESULT sp
    END
handler:
    add ax, 0x10
    pushf
    pop bx
    and bx, 0x0200
    add ax, bx          ; 0 with IF clear
    iret
overflow:
    inc dx
    iret
farproc:
    mov ax, 0xFA
    retf
