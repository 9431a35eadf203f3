; Test builds: what the check of the sixteen IRQ entry points (runtime.cpp)
; needs in assembly. Empty in the program users get.
;
; rt_test_raise(line) enters the vector of an IRQ line with a software
; interrupt, which the processor takes as it takes a hardware one (flags
; pushed, interrupts disabled, far call), with every general register, the
; extra segment register, the compiled code's seven register words and the
; direction flag holding known values. Returns 1 when all of them, the
; stack pointer and the interrupt flag come back as they went in, 0
; otherwise.
;
; The sixteen handlers at rt_test_old_table stand in for the handlers the
; engine chains to: the one of line N counts its calls in rt_test_chained[N]
; and, when rt_test_storm holds N + 1, raises line N again, as a line that
; interrupts faster than its handlers run would.
    BITS 16
    CPU 8086
%include "rt.inc"

%ifdef VANTOREL_TEST_HOOKS
    extern msp_r4, msp_r5, msp_r6, msp_r7, msp_r8, msp_r11, msp_r15

    section .text

%define vector(line) (line < 8 ? 0x08 + line : 0x70 + line - 8)

%assign line 0
%rep 16
raise_ %+ line:
    int vector(line)
    ret
old_ %+ line:
    inc word [cs:rt_test_chained + 2 * line]
    cmp word [cs:rt_test_storm], line + 1
    jne .no_storm_ %+ line
    int vector(line)
.no_storm_ %+ line:
    iret
%assign line line + 1
%endrep

; The known values: each register, then each word.
%define AX_VALUE 0x0BAD
%define BX_VALUE 0x1122
%define CX_VALUE 0x3344
%define DX_VALUE 0x5566
%define SI_VALUE 0x7788
%define DI_VALUE 0x99AA
%define BP_VALUE 0xBBCC
%define ES_VALUE 0x1234

%macro each_word 1
    %1 msp_r4, 0x4004
    %1 msp_r5, 0x5005
    %1 msp_r6, 0x6006
    %1 msp_r7, 0x7007
    %1 msp_r8, 0x8008
    %1 msp_r11, 0xB00B
    %1 msp_r15, 0xF00F
%endmacro
%macro set_word 2
    mov word [%1], %2
%endmacro
%macro check_word 2
    cmp word [%1], %2
    jne .wrong
%endmacro

; int rt_test_raise(int line)
    global rt_test_raise
rt_test_raise:
    push si
    push di
    push bp
    push es
    push word [msp_r4]
    push word [msp_r5]
    push word [msp_r6]
    push word [msp_r7]
    push word [msp_r8]
    and bx, 15
    shl bx, 1
    ; Everything to compare with afterwards is on the stack, so that a
    ; callback may raise another line from inside the entry.
    pushf                       ; the flags before
    mov ax, sp
    push ax                     ; where the stack pointer must come back to, plus 2
    mov ax, .back
    push ax                     ; the stub returns there
    push word [raise_table + bx] ; the stub, entered by the RET below

    each_word set_word
    mov ax, ES_VALUE
    mov es, ax
    mov ax, AX_VALUE
    mov bx, BX_VALUE
    mov cx, CX_VALUE
    mov dx, DX_VALUE
    mov si, SI_VALUE
    mov di, DI_VALUE
    mov bp, BP_VALUE
    std
    ret

.back:
    pushf                       ; the flags after
    cld
    cmp ax, AX_VALUE
    jne .wrong
    cmp bx, BX_VALUE
    jne .wrong
    cmp cx, CX_VALUE
    jne .wrong
    cmp dx, DX_VALUE
    jne .wrong
    cmp si, SI_VALUE
    jne .wrong
    cmp di, DI_VALUE
    jne .wrong
    cmp bp, BP_VALUE
    jne .wrong
    mov ax, ds
    mov bx, cs
    cmp ax, bx
    jne .wrong
    mov ax, es
    cmp ax, ES_VALUE
    jne .wrong
    mov bp, sp
    lea ax, [bp + 4]            ; the stack pointer: at the saved one
    cmp ax, [bp + 2]
    jne .wrong
    each_word check_word
    ; The direction flag as set, the interrupt flag as it was.
    mov ax, [bp]
    test ax, 0x400
    jz .wrong
    xor ax, [bp + 4]
    test ax, 0x200
    jnz .wrong
    mov bx, 1
    jmp .done
.wrong:
    xor bx, bx
.done:
    mov ax, ds
    mov es, ax
    add sp, 6
    pop word [msp_r8]
    pop word [msp_r7]
    pop word [msp_r6]
    pop word [msp_r5]
    pop word [msp_r4]
    pop es
    pop bp
    pop di
    pop si
    ret

    section .rodata
    align 2
raise_table:
%assign line 0
%rep 16
    dw raise_ %+ line
%assign line line + 1
%endrep
    global rt_test_old_table
rt_test_old_table:
%assign line 0
%rep 16
    dw old_ %+ line
%assign line line + 1
%endrep

    section .bss
    global rt_test_chained, rt_test_storm
    alignb 2
rt_test_chained:
    resw 16
rt_test_storm:
    resw 1
%endif
