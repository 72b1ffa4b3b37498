/* Programs load at 0x80010000, above what the BIOS keeps for itself. */
ENTRY(_start)
SECTIONS
{
    . = 0x80010000;
    .text : { *(.text.start) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.* .sdata .sdata.*) }
    . = ALIGN(4);
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.sbss .sbss.* .bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
    }
    /DISCARD/ : { *(.MIPS.abiflags .reginfo .comment .note* .pdr .gnu.attributes .eh_frame*) }
}
