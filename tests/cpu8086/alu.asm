; ADD, SUB, CMP, NEG, INC, DEC, the logic operations; ADC and SBB chains.
%include "common.inc"
    START
    mov al, 0x7F
    add al, 1           ; 80, OF SF AF
    RESULT ax
    FLAGS OSZAPC
    mov al, 0xFF
    add al, 1           ; 00, CF ZF AF PF
    FLAGS OSZAPC
    mov ax, 0x8000
    sub ax, 1           ; 7FFF, OF AF PF
    RESULT ax
    FLAGS OSZAPC
    mov ax, 3
    cmp ax, 5           ; CF SF AF (FFFE)
    FLAGS OSZAPC
    mov al, 0x80
    neg al              ; 80, CF OF SF
    RESULT ax
    FLAGS OSZAPC
    stc
    mov bx, 0xFFFF
    inc bx              ; 0, ZF AF PF, CF kept
    FLAGS OSZAPC
    mov ax, 0x8F0F
    stc
    and ax, 0x00FF      ; 000F, CF OF cleared, PF
    RESULT ax
    FLAGS OSZPC
    ; 0001FFFF + 0000FFFF = 0002FFFE
    mov ax, 0xFFFF
    mov dx, 0x0001
    add ax, 0xFFFF
    adc dx, 0
    RESULT ax
    RESULT dx
    ; 00010000 - 00000001 = 0000FFFF, borrow through SBB
    mov ax, 0
    mov dx, 1
    sub ax, 1
    sbb dx, 0
    RESULT ax
    RESULT dx
    FLAGS OSZAPC
    ; SBB with the borrow in: 00 - 00 - 1 = FF, CF
    stc
    mov al, 0
    sbb al, 0
    RESULT ax
    FLAGS OSZAPC
    END
