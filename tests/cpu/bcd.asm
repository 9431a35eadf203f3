; The decimal adjustments. DAA and DAS set AF, CF, SF, ZF and PF (OF is
; undefined); AAA and AAS set AF and CF (the others undefined); AAM and AAD
; set SF, ZF and PF (the others undefined). AAM with a base of 0 is a
; divide error. The undefined flags are left out where the emulators
; disagree on them (OF after DAA/DAS, all but AF and CF after AAA/AAS).
%include "prelude.inc"

; b name, insn, AX, flags-before, the flags kept
%macro b 5
        setflags %4
        mov ax, %3
        %2
        savef %1, %5
%strcat %%r %1, ".ax"
        save %%r, ax
%endmacro

main:
        b "daa.0f", daa, 000Fh, 0002h, 00D5h
        b "daa.9a", daa, 009Ah, 0002h, 00D5h
        b "daa.99", daa, 0099h, 0002h, 00D5h
        b "daa.00+a+c", daa, 0000h, 0013h, 00D5h
        b "daa.7a", daa, 007Ah, 0002h, 00D5h
        b "das.0f", das, 000Fh, 0002h, 00D5h
        b "das.9a", das, 009Ah, 0002h, 00D5h
        b "das.00+a+c", das, 0000h, 0013h, 00D5h
        b "das.80+a", das, 0080h, 0012h, 00D5h
        b "aaa.0f", aaa, 000Fh, 0002h, 0011h
        b "aaa.05", aaa, 0005h, 0002h, 0011h
        b "aaa.05+a", aaa, 0105h, 0012h, 0011h
        b "aaa.fa", aaa, 00FAh, 0002h, 0011h
        b "aas.0f", aas, 020Fh, 0002h, 0011h
        b "aas.05", aas, 0205h, 0002h, 0011h
        b "aas.00+a", aas, 0200h, 0012h, 0011h
        b "aam.4f", aam, 004Fh, 0002h, ARITH
        b "aam.00", aam, 0000h, 0002h, ARITH
        b "aad.0709", aad, 0709h, 0002h, ARITH
        b "aad.ffff", aad, 0FFFFh, 0002h, ARITH

        ; AAM and AAD with another base (D4 ib, D5 ib): documented from the
        ; 80286 on, and what every 8086 does as well.
        setflags 0002h
        mov ax, 00FFh
        aam 16
        savef "aam16.ff"
        save "aam16.ff.ax", ax
        setflags 0002h
        mov ax, 0F0Fh
        aad 16
        savef "aad16.0f0f"
        save "aad16.0f0f.ax", ax

        catch 0
        resume .after
        mov ax, 1234h
.aam:   aam 0
.after: save "aam0.ax", ax
        mov ax, [cs:fault_ip]
        sub ax, .aam
        mov [cs:fault_ip], ax
        savefault "aam0.fault"
        release 0
        endprog
