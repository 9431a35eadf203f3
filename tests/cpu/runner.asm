; Runs the processor's test programs on an emulator and reports each
; program's result block, one line each: "cpu: NAME WORD WORD ..." (hex),
; then "cpu: end". Built as a DOS .COM (the lines go to standard output)
; or, with -DBOOT, as the body of a boot floppy that boot.asm loads to
; 0FF0:0100 (the lines go to the debug console, port 0E9h, and the run
; ends with QEMU's exit device). The programs are those of suite.inc, one
; "prog NAME, FILE" line each, built into this file.
;
; Each program is copied to offset 1000h of a segment 64 KiB above this
; one, whose memory is zeroed first, and called FAR there as the test
; harness calls it: CS = DS = ES = SS, SP = 0FFFEh, interrupts off. The A20
; line is masked for the call (through the fast gate, port 92h) as on the
; AT at boot, and put back after it.
        bits 16
        cpu 8086
        org 100h

start:
%ifdef BOOT
        cli
        mov ax, cs
        mov ss, ax
        mov sp, 0FFFEh
        sti
%endif
        mov ax, cs
        mov ds, ax
        mov es, ax
        cld
        mov si, table
.next:  mov bx, [si]
        test bx, bx
        jz finish
        push si
        call run
        pop si
        add si, 6
        jmp .next

finish:
        mov si, end_line
        call puts
%ifdef BOOT
        mov dx, 0F4h
        mov al, 0
        out dx, al
.halt:  hlt
        jmp .halt
%else
        mov ax, 4C00h
        int 21h
%endif

; Runs the program of the table entry at SI and reports it.
run:
        mov ax, cs
        add ax, 1000h
        mov [work_seg], ax
        mov es, ax
        xor di, di
        mov cx, 8000h
        xor ax, ax
        rep stosw
        mov di, 1000h
        mov cx, [si + 4]
        push si
        mov si, [si + 2]
        rep movsb
        pop si

        in al, 92h
        mov [port92], al
        and al, 0FCh            ; A20 masked; bit 0 would reset the machine
        out 92h, al

        cli
        mov [saved_sp], sp
        mov ax, [work_seg]
        mov ss, ax
        mov sp, 0FFFEh
        mov ds, ax
        mov es, ax
        push cs
        mov ax, .back
        push ax
        push ss
        mov ax, 1000h
        push ax
        retf
.back:  mov ax, cs
        mov ss, ax
        mov sp, [cs:saved_sp]
        mov ds, ax
        mov es, ax
        mov al, [port92]
        and al, 0FEh
        out 92h, al
        sti

        push si
        mov si, prefix
        call puts
        pop si
        push si
        mov si, [si]
        call puts
        pop si
        mov es, [work_seg]
        mov di, [es:1003h]      ; the result block
        mov cx, [es:1005h]      ; its words
.word:  jcxz .done
        mov al, ' '
        call putc
        mov ax, [es:di]
        call hex16
        add di, 2
        dec cx
        jmp .word
.done:  mov si, crlf
        call puts
        mov ax, cs
        mov es, ax
        ret

hex16:  push ax
        mov al, ah
        call hex8
        pop ax
hex8:   push ax
        push cx
        mov cl, 4
        shr al, cl
        call hex4
        pop cx
        pop ax
hex4:   and al, 0Fh
        add al, '0'
        cmp al, '9'
        jbe putc
        add al, 'a' - '9' - 1
putc:   push ax
        push dx
%ifdef BOOT
        mov dx, 0E9h
        out dx, al
%else
        mov dl, al
        mov ah, 2
        int 21h
%endif
        pop dx
        pop ax
        ret

puts:   lodsb
        test al, al
        jz .end
        call putc
        jmp puts
.end:   ret

; The table of programs: name, bytes, length; a zero at its end.
%macro prog 2
        dw %%name, %%bytes, %%end - %%bytes
        section .data
%%name: db %1, 0
%%bytes:
        incbin %2
%%end:
        section .text
%endmacro

table:
%include "suite.inc"
        dw 0

prefix  db "cpu: ", 0
crlf    db 13, 10, 0
end_line db "cpu: end", 13, 10, 0
saved_sp dw 0
work_seg dw 0
port92  db 0
