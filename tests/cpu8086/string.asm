; String instructions with REP and segment overrides.
%include "common.inc"
    START
    mov [0x80], di
    mov si, text
    mov di, 0x40
    mov cx, 6
    rep movsb           ; "abcdef" to 0040h
    mov di, [0x80]
    RESULT cx
    sub si, text
    RESULT si
    mov ax, [0x40]
    RESULT ax
    mov [0x80], di
    ; CS-relative source through an override, ES:DI at 2000:0000
    mov ax, 0x2000
    mov es, ax
    xor di, di
    mov si, text
    mov cx, 3
    rep cs movsb
    mov ax, [es:0]
    mov di, [0x80]
    RESULT ax
    mov [0x80], di
    push ds
    pop es
    ; REPE CMPSB stops at the first difference
    mov si, text
    mov di, other
    mov cx, 6
    repe cmpsb
    mov di, [0x80]
    RESULT cx
    FLAGS OSZAPC
    mov [0x80], di
    ; REPNE SCASB finds 'd'
    mov al, 'd'
    mov di, text
    mov cx, 6
    repne scasb
    mov ax, di
    sub ax, text
    mov di, [0x80]
    RESULT cx
    RESULT ax
    mov [0x80], di
    ; backwards STOSW, CX = 0 does nothing
    std
    mov di, 0x66
    mov ax, 0x1111
    mov cx, 2
    rep stosw
    xor cx, cx
    rep stosw
    cld
    mov ax, di
    mov bx, [0x64]
    mov di, [0x80]
    RESULT ax
    RESULT bx
    ; LODSW through an SS override
    mov si, text
    ss lodsw
    RESULT ax
    sub si, text
    RESULT si
    END
text db "abcdef"
other db "abcxef"
