; Instructions of the 80386 that the 8086 and the 80286 do not have: an
; operand-size prefix (66h) and the two-byte opcode 0Fh B6h (MOVZX). The
; 80286 takes interrupt 6 (invalid opcode) for each, saving its address;
; the 386 and later run them. (On the 8086, 66h is an alias of 76h, JBE,
; and 0Fh is POP CS.)
%include "prelude.inc"
        cpu 386

main:
        savei "inc.eax.at", .f1
        savei "movzx.at", .f2
        catch 6
        resume .a1
        mov ax, 0FFFFh
.f1:    inc eax
.a1:    save "inc.eax.ax", ax
        savefault "inc.eax.fault"
        resume .a2
        mov ax, 12FEh
.f2:    movzx ax, al
.a2:    save "movzx.ax", ax
        savefault "movzx.fault"
        release 6
        endprog
