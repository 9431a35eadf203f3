; Transfers of control: INT and IRET (FLAGS, CS and IP pushed; IF and TF
; cleared in the handler; IRET takes back what is on the stack), INTO (an
; interrupt 4 when OF is set, nothing otherwise), LOOP, LOOPE, LOOPNE and
; JCXZ (CX counted down before the test, FLAGS untouched), and near and far
; calls and returns, RET and RETF with a count of bytes to release.
%include "prelude.inc"

int60:  ; [SP] IP, CS, FLAGS
        push bp
        mov bp, sp
        pushf
        pop ax
        and ax, CTRL
        mov [cs:RESULTS + nres * 2], ax
        name "int60.flags.inside"
        mov ax, [bp + 6]
        and ax, CTRL
        mov [cs:RESULTS + nres * 2], ax
        name "int60.flags.pushed"
        mov ax, [bp + 2]
        sub ax, main.int
        mov [cs:RESULTS + nres * 2], ax
        name "int60.ip-int"
        mov ax, [bp + 4]
        mov bx, cs
        sub ax, bx
        mov [cs:RESULTS + nres * 2], ax
        name "int60.cs-cs"
        mov ax, [cs:int_sp]
        sub ax, bp
        mov [cs:RESULTS + nres * 2], ax
        name "int60.sp"         ; 8: the frame and BP
        and word [bp + 6], ~1
        mov ax, 6060h
        pop bp
        iret

near_proc:
        mov bp, sp
        mov ax, [bp]
        sub ax, main.ret1
        ret

far_proc:
        mov bp, sp
        mov ax, [bp]
        sub ax, main.ret2
        mov dx, [bp + 2]
        mov cx, cs
        sub dx, cx
        retf 4

far_ret2:
        mov cx, 2222h
        retf 2

main:
        mov [.callf + 3], cs
        ; INT 60h: the handler saves what it was given and clears CF in the
        ; FLAGS that IRET restores.
        xor ax, ax
        mov es, ax
        push word [es:60h * 4]
        push word [es:60h * 4 + 2]
        mov word [es:60h * 4], int60
        mov [es:60h * 4 + 2], cs
        mov [cs:int_sp], sp
        setflags 0ED7h
.int:   int 60h
.back:  savef "iret.flags", CTRL
        cli
        save "int60.ax", ax
        pop word [es:60h * 4 + 2]
        pop word [es:60h * 4]
        mov ax, cs
        mov es, ax

        ; INTO: OF clear, then set.
        catch 4
        resume .no4
        setflags 0002h
        into
.no4:   savefault "into.of0"
        resume .yes4
        setflags 0802h
.into:  into
.yes4:  mov ax, [cs:fault_ip]
        sub ax, .into           ; 1: after the INTO, a trap
        mov [cs:fault_ip], ax
        savefault "into.of1"
        release 4

        ; LOOP 5 times; LOOP from CX = 0 runs 65536 times.
        mov cx, 5
        xor bx, bx
.l1:    inc bx
        loop .l1
        save "loop.5.count", bx
        save "loop.5.cx", cx
        xor cx, cx
        xor bx, bx
        xor dx, dx
        setflags 0002h
.l2:    add bx, 1
        adc dx, 0
        loop .l2
        save "loop.0.count.lo", bx
        save "loop.0.count.hi", dx

        ; LOOPE over "AABA": runs while equal, stops at the B with CX = 1 left.
        mov si, aaba
        mov cx, 4
.l3:    lodsb
        cmp al, 'A'
        loope .l3
        save "loope.cx", cx
        save "loope.si", si
        savef "loope.flags"
        ; LOOPNE: runs until the first A of "xxAx".
        mov si, xxax
        mov cx, 4
.l4:    lodsb
        cmp al, 'A'
        loopne .l4
        save "loopne.cx", cx
        save "loopne.si", si
        ; LOOP leaves the flags alone, even when CX reaches 0.
        mov cx, 1
        setflags 08D7h
        loop $
        savef "loop.flags"
        ; JCXZ.
        xor bx, bx
        xor cx, cx
        jcxz .z1
        inc bx
.z1:    mov cx, 1
        jcxz .z2
        add bx, 2
.z2:    save "jcxz", bx         ; 2: taken, then not taken

        ; Calls: near with its return address, far with RETF 4.
        mov bx, sp
        call near_proc
.ret1:  save "call.pushed", ax
        sub bx, sp
        save "ret.sp", bx
        mov bx, sp
        mov ax, 1111h
        push ax
        push ax
.callf: call 0:far_proc         ; the segment set at the start
.ret2:  sub bx, sp
        save "retf4.sp", bx
        save "callf.ip", ax
        save "callf.cs-cs", dx
        ; CALL FAR through a memory pointer, and RET 2 near.
        mov [farptr + 2], cs
        mov bx, sp
        push ax
        call far [farptr]
        sub bx, sp
        save "callf.mem.sp", bx
        save "ret2.cx", cx
        ; JMP FAR through memory.
        mov word [farptr], .target
        xor cx, cx
        jmp far [farptr]
        mov cx, 0BADh
.target:
        save "jmpf.mem.cx", cx
        endprog

int_sp  dw 0
farptr  dw far_ret2, 0
aaba    db "AABA"
xxax    db "xxAx"
