; Shifts and rotates, by 1 and by CL, 8- and 16-bit: the result and the
; flags. OF is defined only for a count of 1 and AF never; SF, ZF and PF
; are not changed by the rotates. Counts of 0 leave the operand and every
; flag alone. The 80286 (and every later chip) masks the count to its low
; five bits before shifting, so CL = 33 shifts once and CL = 32 not at all;
; the 8086 and 8088 shift CL times.
%include "prelude.inc"

CLEAR equ 0002h
SET equ 08D7h

; s8 name, insn, value, count in CL (one: the form by 1), flags-before
%macro s8 5
        setflags %5
        mov ax, 0AA00h | (%3)
%ifidn %4, one
        %2 al, 1
        savef %1, 08C5h         ; AF left out
%else
        mov cl, %4
        %2 al, cl
        savef %1, 00C5h         ; AF and OF left out
%endif
%strcat %%r %1, ".ax"
        save %%r, ax
%endmacro

%macro s16 5
        setflags %5
        mov ax, %3
%ifidn %4, one
        %2 ax, 1
        savef %1, 08C5h
%else
        mov cl, %4
        %2 ax, cl
        savef %1, 00C5h
%endif
%strcat %%r %1, ".ax"
        save %%r, ax
%endmacro

main:
        s8 "shl8.1.81", shl, 81h, one, CLEAR
        s8 "shl8.1.40", shl, 40h, one, CLEAR
        s8 "shr8.1.81", shr, 81h, one, CLEAR
        s8 "sar8.1.81", sar, 81h, one, CLEAR
        s8 "rol8.1.81", rol, 81h, one, CLEAR
        s8 "ror8.1.81", ror, 81h, one, CLEAR
        s8 "rcl8.1.81+c", rcl, 81h, one, CLEAR | 1
        s8 "rcr8.1.01", rcr, 01h, one, CLEAR
        s8 "rcr8.1.80+c", rcr, 80h, one, CLEAR | 1
        s8 "shl8.cl0.81", shl, 81h, 0, CLEAR
        s8 "shl8.cl3.31", shl, 31h, 3, CLEAR
        s8 "shr8.cl4.f0", shr, 0F0h, 4, CLEAR
        s8 "sar8.cl7.80", sar, 80h, 7, CLEAR
        s8 "shl8.cl8.01", shl, 01h, 8, CLEAR
        s8 "shr8.cl9.ff", shr, 0FFh, 9, CLEAR
        s8 "rol8.cl4.12", rol, 12h, 4, CLEAR
        s8 "ror8.cl9.01", ror, 01h, 9, CLEAR
        s8 "rcl8.cl9.01", rcl, 01h, 9, CLEAR
        s8 "rcr8.cl2.03", rcr, 03h, 2, CLEAR

        s16 "shl16.1.8001", shl, 8001h, one, CLEAR
        s16 "shl16.1.4000", shl, 4000h, one, CLEAR
        s16 "shr16.1.8001", shr, 8001h, one, CLEAR
        s16 "sar16.1.8001", sar, 8001h, one, CLEAR
        s16 "rol16.1.8001", rol, 8001h, one, CLEAR
        s16 "ror16.1.8001", ror, 8001h, one, CLEAR
        s16 "rcl16.1.8000", rcl, 8000h, one, CLEAR
        s16 "rcr16.1.0001+c", rcr, 0001h, one, CLEAR | 1
        s16 "shl16.cl4.1234", shl, 1234h, 4, CLEAR
        s16 "shr16.cl15.8000", shr, 8000h, 15, CLEAR
        s16 "sar16.cl15.8000", sar, 8000h, 15, CLEAR
        s16 "shl16.cl16.0001", shl, 0001h, 16, CLEAR
        s16 "shl16.cl17.ffff", shl, 0FFFFh, 17, CLEAR
        s16 "rol16.cl8.1234", rol, 1234h, 8, CLEAR
        s16 "ror16.cl4.1234", ror, 1234h, 4, CLEAR
        s16 "rcl16.cl17.1234", rcl, 1234h, 17, CLEAR
        s16 "rcr16.cl16.0001", rcr, 0001h, 16, CLEAR

        ; The count masked to five bits on the 80286, whole on the 8086.
        s16 "shl16.cl33.0001", shl, 0001h, 33, CLEAR
        s16 "shl16.cl32.0001", shl, 0001h, 32, SET
        s16 "shr16.cl33.8000", shr, 8000h, 33, CLEAR
        s16 "rol16.cl33.8001", rol, 8001h, 33, CLEAR
        s8 "rcl8.cl33.81", rcl, 81h, 33, CLEAR
        s8 "sar8.cl255.80", sar, 80h, 255, CLEAR

        ; A memory operand, by 1.
        mov word [scratch], 0C001h
        setflags CLEAR
        sar word [scratch], 1
        savef "sar16.mem.1", 08C5h
        save "sar16.mem.1.mem", [scratch]
        endprog

scratch dw 0
