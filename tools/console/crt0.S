# Entry point of our console programs: a stack at the top of main RAM, the
# BSS cleared (the loader only copies the image), then main; main never
# returns, but if it did the CPU would park here.
        .set    noreorder
        .section .text.start, "ax"
        .globl  _start
_start:
        la      $sp, 0x801FFF00
        la      $t0, __bss_start
        la      $t1, __bss_end
1:      beq     $t0, $t1, 2f
        nop
        sw      $zero, 0($t0)
        b       1b
        addiu   $t0, $t0, 4
2:      jal     main
        nop
3:      b       3b
        nop

# Character output through the BIOS's B-table function 3Dh (putchar): the
# host shows it as the program's own console output.
        .globl  bios_putchar
bios_putchar:
        li      $t2, 0xB0
        jr      $t2
        li      $t1, 0x3D
