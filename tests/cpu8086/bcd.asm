; DAA, DAS, AAA, AAS, AAM, AAD.
%include "common.inc"
    START
    mov al, 0x79
    add al, 0x35        ; AE
    daa                 ; 14, CF AF
    RESULT ax
    FLAGS SZPC
    mov al, 0x35
    sub al, 0x47        ; EE, CF
    das                 ; 88, CF
    RESULT ax
    FLAGS SZPC
    mov ax, 0x0009
    add al, 3           ; 0C
    aaa                 ; 0102, CF AF
    RESULT ax
    FLAGS C
    mov ax, 0x00FA      ; AL above 0F9h: the 80286 carries into AH
    aaa
    RESULT ax
    mov ax, 0x0200
    sub al, 1           ; FF, AF
    aas                 ; 0109, CF
    RESULT ax
    FLAGS C
    mov al, 93
    aam                 ; 0903
    RESULT ax
    FLAGS SZP
    mov ax, 0x0907
    aad                 ; 97 = 0061
    RESULT ax
    FLAGS SZP
    mov ax, 0x0123
    aam 16              ; 0203
    RESULT ax
    END
