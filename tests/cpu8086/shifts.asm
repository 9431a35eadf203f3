; Shifts and rotates by 1 and by CL; CL = 33: the 80286 shifts by 1.
%include "common.inc"
    START
    mov al, 0x81
    shl al, 1           ; 02, CF OF
    RESULT ax
    FLAGS OSZPC
    mov al, 0x81
    shr al, 1           ; 40, CF OF (the old sign)
    RESULT ax
    FLAGS OSZPC
    mov al, 0x81
    sar al, 1           ; C0, CF
    RESULT ax
    FLAGS OSZPC
    mov al, 0x81
    rol al, 1           ; 03, CF
    RESULT ax
    FLAGS OC
    mov al, 0x81
    ror al, 1           ; C0, CF
    RESULT ax
    FLAGS OC
    clc
    mov al, 0x81
    rcl al, 1           ; 02, CF OF
    RESULT ax
    FLAGS OC
    stc
    mov al, 0x80
    rcr al, 1           ; C0, OF
    RESULT ax
    FLAGS OC
    mov cl, 4
    mov ax, 0x1234
    rol ax, cl          ; 2341
    RESULT ax
    FLAGS C
    mov cl, 3
    mov ax, 0x8001
    sar ax, cl          ; F000, CF clear
    RESULT ax
    FLAGS SZPC
    mov cl, 17
    mov ax, 0x8001
    rcl ax, cl          ; through 17 bits: 8001 again, CF clear
    RESULT ax
    FLAGS C
    mov cl, 33
    mov ax, 1
    shl ax, cl          ; 8086: 0000; 80286: count 1, 0002
    RESULT ax
    END
