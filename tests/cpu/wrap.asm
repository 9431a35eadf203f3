; Where the 8086 and the 80286 differ in the use of the stack and of
; addresses. PUSH SP: the 8086 pushes SP as it is after the push, the 80286
; SP as it was before. A word at offset 0FFFFh of a segment: the 8086 takes
; its high byte from offset 0 of the same segment, the 80286 raises
; interrupt 13 (segment overrun) before the access, saving the address of
; the instruction. FFFF:0010 and above: linear addresses of 1 MiB and more,
; which wrap to 0 while the A20 line is masked (on the 8086 always). And
; FLAGS bits 12-15 as PUSHF stores them: always 1 on the 8086, 0 on the
; 80286 in real mode (and on a 386 with IOPL 0 and NT clear).
%include "prelude.inc"

main:
        mov bx, sp
        push sp
        pop ax
        sub ax, bx
        save "push.sp-sp", ax   ; 8086: -2; 80286: 0
        pushf
        pop ax
        and ax, 0F000h
        save "pushf.bits12-15", ax

        ; ES: a segment 64 KiB above this one; its offset 0FFFFh is the byte
        ; below the segment 128 KiB above.
        catch 13
        mov ax, cs
        add ax, 1000h
        mov es, ax
        mov byte [es:0FFFFh], 11h
        mov byte [es:0000h], 22h
        add ax, 1000h
        mov ds, ax
        mov byte [0000h], 33h
        mov ax, cs
        mov ds, ax
        resume .read_done
        mov ax, 0AAAAh
.read:  mov ax, [es:0FFFFh]
.read_done:
        save "read.ffff.ax", ax
        mov ax, [cs:fault_ip]
        test ax, ax
        jz .r
        sub ax, .read
        inc ax                  ; 1: at the MOV
.r:     mov [cs:fault_ip], ax
        savefault "read.ffff.fault"

        resume .write_done
        mov bx, 4455h
.write: mov [es:0FFFFh], bx
.write_done:
        save "write.ffff.0", [es:0000h]
        save "write.ffff.ffff", [es:0FFFEh]
        mov ax, [cs:fault_ip]
        test ax, ax
        jz .w
        sub ax, .write
        inc ax
.w:     mov [cs:fault_ip], ax
        savefault "write.ffff.fault"
        release 13

        ; A word at FFFF:0500, linear 1004F0h: with A20 masked, 0000:04F0.
        xor ax, ax
        mov es, ax
        mov ax, 0FFFFh
        mov ds, ax
        push word [es:04F0h]
        mov word [es:04F0h], 5AA5h
        mov ax, [0500h]
        pop word [es:04F0h]
        mov bx, cs
        mov ds, bx
        mov es, bx
        save "ffff:0500", ax
        endprog
