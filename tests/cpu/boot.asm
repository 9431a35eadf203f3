; The boot sector of the processor tests' floppy: loads the SECTORS sectors
; that follow it (runner.asm built with -DBOOT) to 0FF0:0100, one at a
; time, and jumps there.
        bits 16
        cpu 8086
        org 7C00h

        cli
        xor ax, ax
        mov ss, ax
        mov sp, 7C00h
        sti
        mov bp, 1               ; the sector to read, from 0
        mov ax, 1000h
        mov es, ax
.next:  cmp bp, SECTORS + 1
        jae .go
        mov ax, bp
        xor dx, dx
        mov bx, 18
        div bx                  ; AX = track * 2 + head, DX = sector - 1
        mov cl, dl
        inc cl
        mov ch, al
        shr ch, 1               ; the cylinder
        mov dh, al
        and dh, 1               ; the head
        mov dl, 0
        xor bx, bx
        mov ax, 0201h
        int 13h
        jc .next                ; a read that failed is tried again
        mov ax, es
        add ax, 20h
        mov es, ax
        inc bp
        jmp .next
.go:    jmp 0FF0h:0100h

        times 510 - ($ - $$) db 0
        dw 0AA55h
