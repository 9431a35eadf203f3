; The arithmetic and logic instructions, 8- and 16-bit register forms and
; one memory form each: the result and the six arithmetic flags, from the
; flags given before (CF for ADC/SBB; all set or all clear to show that
; INC/DEC keep CF and that the logic instructions clear OF and CF). AF after
; AND/OR/XOR/TEST is undefined in Intel's manuals.
%include "prelude.inc"

CLEAR equ 0002h
SET equ 08D7h

; t8 name, insn, a, b, flags-before: AL = a, BL = b, insn AL, BL.
%macro t8 5
        setflags %5
        mov ax, 0AA00h | (%3)
        mov bl, %4
        %2 al, bl
        savef %1
%strcat %%r %1, ".ax"
        save %%r, ax
%endmacro

%macro t16 5
        setflags %5
        mov ax, %3
        mov bx, %4
        %2 ax, bx
        savef %1
%strcat %%r %1, ".ax"
        save %%r, ax
%endmacro

; One operand: u8 name, insn, a, flags-before.
%macro u8 4
        setflags %4
        mov ax, 0AA00h | (%3)
        %2 al
        savef %1
%strcat %%r %1, ".ax"
        save %%r, ax
%endmacro

%macro u16 4
        setflags %4
        mov ax, %3
        %2 ax
        savef %1
%strcat %%r %1, ".ax"
        save %%r, ax
%endmacro

main:
        t8 "add8.12+34", add, 12h, 34h, CLEAR
        t8 "add8.0f+01", add, 0Fh, 01h, CLEAR
        t8 "add8.7f+01", add, 7Fh, 01h, CLEAR
        t8 "add8.ff+01", add, 0FFh, 01h, CLEAR
        t8 "add8.80+80", add, 80h, 80h, CLEAR
        t8 "add8.00+00", add, 00h, 00h, SET
        t8 "adc8.7f+00+c", adc, 7Fh, 00h, CLEAR | 1
        t8 "adc8.ff+ff+c", adc, 0FFh, 0FFh, CLEAR | 1
        t8 "adc8.0e+01+c", adc, 0Eh, 01h, CLEAR | 1
        t8 "sub8.00-01", sub, 00h, 01h, CLEAR
        t8 "sub8.80-01", sub, 80h, 01h, CLEAR
        t8 "sub8.10-01", sub, 10h, 01h, CLEAR
        t8 "sub8.7f-ff", sub, 7Fh, 0FFh, CLEAR
        t8 "sub8.55-55", sub, 55h, 55h, CLEAR
        t8 "sbb8.00-ff-c", sbb, 00h, 0FFh, CLEAR | 1
        t8 "sbb8.80-00-c", sbb, 80h, 00h, CLEAR | 1
        t8 "sbb8.10-0f-c", sbb, 10h, 0Fh, CLEAR | 1
        t8 "cmp8.01-02", cmp, 01h, 02h, CLEAR
        t8 "cmp8.80-7f", cmp, 80h, 7Fh, CLEAR
        t8 "and8.f0&0f", and, 0F0h, 0Fh, SET
        t8 "and8.81&ff", and, 81h, 0FFh, SET
        t8 "or8.00|00", or, 00h, 00h, SET
        t8 "or8.80|01", or, 80h, 01h, SET
        t8 "xor8.55^55", xor, 55h, 55h, SET
        t8 "xor8.0f^f1", xor, 0Fh, 0F1h, CLEAR
        t8 "test8.80&80", test, 80h, 80h, SET
        t8 "test8.03&03", test, 03h, 03h, CLEAR
        u8 "neg8.00", neg, 00h, SET
        u8 "neg8.01", neg, 01h, CLEAR
        u8 "neg8.80", neg, 80h, CLEAR
        u8 "neg8.10", neg, 10h, CLEAR
        u8 "inc8.ff", inc, 0FFh, CLEAR
        u8 "inc8.7f", inc, 7Fh, SET
        u8 "inc8.0f", inc, 0Fh, CLEAR
        u8 "dec8.00", dec, 00h, SET
        u8 "dec8.80", dec, 80h, CLEAR
        u8 "dec8.10", dec, 10h, SET
        u8 "not8.5a", not, 5Ah, SET

        t16 "add16.7fff+0001", add, 7FFFh, 0001h, CLEAR
        t16 "add16.ffff+0001", add, 0FFFFh, 0001h, CLEAR
        t16 "add16.8000+8000", add, 8000h, 8000h, CLEAR
        t16 "add16.00ff+0001", add, 00FFh, 0001h, CLEAR
        t16 "adc16.ffff+ffff+c", adc, 0FFFFh, 0FFFFh, CLEAR | 1
        t16 "adc16.7fff+0000+c", adc, 7FFFh, 0000h, CLEAR | 1
        t16 "sub16.0000-0001", sub, 0000h, 0001h, CLEAR
        t16 "sub16.8000-0001", sub, 8000h, 0001h, CLEAR
        t16 "sub16.0100-0001", sub, 0100h, 0001h, CLEAR
        t16 "sbb16.0000-ffff-c", sbb, 0000h, 0FFFFh, CLEAR | 1
        t16 "sbb16.8000-0000-c", sbb, 8000h, 0000h, CLEAR | 1
        t16 "cmp16.1234-1234", cmp, 1234h, 1234h, CLEAR
        t16 "cmp16.8000-7fff", cmp, 8000h, 7FFFh, CLEAR
        t16 "and16.ff00&00ff", and, 0FF00h, 00FFh, SET
        t16 "or16.8000|0001", or, 8000h, 0001h, SET
        t16 "xor16.1234^1234", xor, 1234h, 1234h, SET
        t16 "test16.8001&8000", test, 8001h, 8000h, SET
        u16 "neg16.0000", neg, 0000h, SET
        u16 "neg16.8000", neg, 8000h, CLEAR
        u16 "neg16.0001", neg, 0001h, CLEAR
        u16 "inc16.ffff", inc, 0FFFFh, CLEAR
        u16 "inc16.7fff", inc, 7FFFh, SET
        u16 "dec16.0000", dec, 0000h, SET
        u16 "dec16.8000", dec, 8000h, CLEAR

        ; Memory forms: the operand read, changed and written back.
        mov word [scratch], 7FFFh
        setflags CLEAR
        add word [scratch], 1
        savef "add16.mem+imm"
        save "add16.mem+imm.mem", [scratch]
        mov byte [scratch], 0
        setflags CLEAR
        sub byte [scratch], 1
        savef "sub8.mem-imm"
        save "sub8.mem-imm.mem", [scratch]
        setflags CLEAR
        mov bx, scratch
        mov word [bx], 00FFh
        inc byte [bx]
        savef "inc8.mem"
        save "inc8.mem.mem", [scratch]
        ; Sign-extended immediates (83 /n).
        mov ax, 1234h
        setflags CLEAR
        add ax, byte -1
        savef "add16.sx.-1"
        save "add16.sx.-1.ax", ax
        cmp ax, byte -80h
        savef "cmp16.sx.-80"

        ; A 48-bit sum and difference through ADC and SBB: 7FFF FFFF FFFF + 1,
        ; and 0000 0000 0000 - 1.
        setflags CLEAR
        mov ax, 0FFFFh
        mov dx, 0FFFFh
        mov cx, 7FFFh
        add ax, 1
        adc dx, 0
        adc cx, 0
        savef "adc48"
        save "adc48.lo", ax
        save "adc48.mid", dx
        save "adc48.hi", cx
        setflags CLEAR
        xor ax, ax
        xor dx, dx
        xor cx, cx
        sub ax, 1
        sbb dx, 0
        sbb cx, 0
        savef "sbb48"
        save "sbb48.lo", ax
        save "sbb48.mid", dx
        save "sbb48.hi", cx
        endprog

scratch dw 0
