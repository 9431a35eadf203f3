; MUL, IMUL, DIV and IDIV, 8- and 16-bit, and the divide error (interrupt
; 0): CF and OF tell whether the upper half of a product is more than the
; sign or zero extension of the lower; the other flags are undefined after
; all four (and the emulators set them differently), so only CF and OF
; are kept. A quotient that does not fit, or a divisor of zero, is
; interrupt 0: the 8086 saves the address of the next instruction, the
; 80286 that of the DIV itself (its prefixes included), and the registers
; are left as they were. The 8086 takes the most negative quotient of IDIV
; (-128, -32768) as a divide error too; the 80286 returns it.
%include "prelude.inc"

%macro m8 4                     ; name, insn, AL, operand (BL)
        setflags 0002h
        mov ax, 0AA00h | (%3)
        mov bl, %4
        %2 bl
        savef %1, 0801h
%strcat %%r %1, ".ax"
        save %%r, ax
%endmacro

%macro m16 4                    ; name, insn, AX, operand (BX); DX = 5555h
        setflags 0002h
        mov ax, %3
        mov dx, 5555h
        mov bx, %4
        %2 bx
        savef %1, 0801h
%strcat %%r %1, ".ax"
        save %%r, ax
%strcat %%r %1, ".dx"
        save %%r, dx
%endmacro

; d8 name, insn, AX, divisor: AL quotient, AH remainder, or a fault.
%macro d8 4
        resume %%after
        mov ax, %3
        mov bl, %4
%%div:  %2 bl
%%after:
%strcat %%r %1, ".ax"
        save %%r, ax
%strcat %%r %1, ".fault"
        mov ax, [cs:fault_ip]
        test ax, ax
        jz %%none
        sub ax, %%div           ; 0: at the DIV; 2: after it
%%none: mov [cs:fault_ip], ax
        savefault %%r
%endmacro

%macro d16 5                    ; name, insn, DX, AX, divisor (BX)
        resume %%after
        mov dx, %3
        mov ax, %4
        mov bx, %5
%%div:  %2 bx
%%after:
%strcat %%r %1, ".ax"
        save %%r, ax
%strcat %%r %1, ".dx"
        save %%r, dx
%strcat %%r %1, ".fault"
        mov ax, [cs:fault_ip]
        test ax, ax
        jz %%none
        sub ax, %%div
%%none: mov [cs:fault_ip], ax
        savefault %%r
%endmacro

main:
        m8 "mul8.ff*ff", mul, 0FFh, 0FFh
        m8 "mul8.10*0f", mul, 10h, 0Fh
        m8 "mul8.10*10", mul, 10h, 10h
        m8 "imul8.ff*ff", imul, 0FFh, 0FFh
        m8 "imul8.80*ff", imul, 80h, 0FFh
        m8 "imul8.40*02", imul, 40h, 02h
        m8 "imul8.c0*02", imul, 0C0h, 02h
        m16 "mul16.ffff*ffff", mul, 0FFFFh, 0FFFFh
        m16 "mul16.0100*00ff", mul, 0100h, 00FFh
        m16 "mul16.0100*0100", mul, 0100h, 0100h
        m16 "imul16.ffff*ffff", imul, 0FFFFh, 0FFFFh
        m16 "imul16.8000*ffff", imul, 8000h, 0FFFFh
        m16 "imul16.c000*0002", imul, 0C000h, 0002h
        m16 "imul16.4000*0002", imul, 4000h, 0002h

        catch 0
        d8 "div8.1234/56", div, 1234h, 56h
        d8 "div8.ffff/ff", div, 0FFFFh, 0FFh
        d8 "div8.0100/01", div, 0100h, 01h
        d8 "div8.0005/00", div, 0005h, 00h
        d8 "idiv8.ff80/ff", idiv, 0FF80h, 0FFh
        d8 "idiv8.fff9/02", idiv, 0FFF9h, 02h
        d8 "idiv8.0007/fe", idiv, 0007h, 0FEh
        d8 "idiv8.0080/ff", idiv, 0080h, 0FFh
        d8 "idiv8.ff80/01", idiv, 0FF80h, 01h
        d8 "idiv8.0100/fe", idiv, 0100h, 0FEh
        d16 "div16.00012345/0100", div, 0001h, 2345h, 0100h
        d16 "div16.ffffffff/ffff", div, 0FFFFh, 0FFFFh, 0FFFFh
        d16 "div16.00010000/0000", div, 0001h, 0000h, 0000h
        d16 "idiv16.fffffff9/0002", idiv, 0FFFFh, 0FFF9h, 0002h
        d16 "idiv16.00008000/ffff", idiv, 0000h, 8000h, 0FFFFh
        d16 "idiv16.ffff8000/0001", idiv, 0FFFFh, 8000h, 0001h
        d16 "idiv16.00010000/fffe", idiv, 0001h, 0000h, 0FFFEh
        d16 "idiv16.ffff0000/0002", idiv, 0FFFFh, 0000h, 0002h

        ; A segment override before the DIV: the 80286 returns to the prefix.
        resume .after
        mov ax, 1
        mov byte [scratch], 0
.div:   div byte [es:scratch]
.after: mov ax, [cs:fault_ip]
        sub ax, .div
        mov [cs:fault_ip], ax
        savefault "div8.es:mem/00.fault"
        release 0
        endprog

scratch dw 0
