// ps_exe ELF OUT.EXE: turns a statically linked little-endian MIPS ELF into
// the console's executable format: a 2 KiB header (magic, entry point, load
// address and size, BSS, stack) followed by the image padded to whole 2 KiB
// sectors.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// A byte promotes to int, so the top byte is widened to uint32_t first: 0x80 shifted left by 24
// would land in the sign bit of an int.
uint32_t read32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
}
uint16_t read16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
void write32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr uint32_t kStackTop = 0x801FFF00;
// Serves as the header's size and as the rounding unit, so image bytes start at file offset 2048.
constexpr size_t kSector = 2048;

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ps_exe PROGRAM.elf OUT.exe\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<uint8_t> elf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An ELF32 header takes 52 bytes, so the size test covers the header reads below, the last at
    // offset 44. The literal is split because E is a hex digit and would otherwise join the \x7f
    // escape. A file that could not be opened reads as empty and ends here too.
    if (elf.size() < 52 || std::memcmp(elf.data(), "\x7f" "ELF\x01\x01", 6) != 0 || read16(elf, 18) != 8) {
        std::fprintf(stderr, "ps_exe: %s is no 32-bit little-endian MIPS ELF\n", argv[1]);
        return 1;
    }
    const uint32_t entry = read32(elf, 24);
    const uint32_t phoff = read32(elf, 28);
    const uint16_t phentsize = read16(elf, 42), phnum = read16(elf, 44);

    // The loaded segments, laid out from the lowest address; gaps become zeros.
    uint32_t low = UINT32_MAX, fileEnd = 0, memEnd = 0;
    for (int i = 0; i < phnum; ++i) {
        const size_t ph = phoff + size_t{phentsize} * i;
        // A segment that takes no memory must not pull `low` down to its address.
        if (read32(elf, ph) != 1 || read32(elf, ph + 20) == 0) continue;  // PT_LOAD with memory
        const uint32_t vaddr = read32(elf, ph + 8), filesz = read32(elf, ph + 16), memsz = read32(elf, ph + 20);
        if (vaddr < low) low = vaddr;
        // The two ends are kept apart because BSS has memory but no file bytes. A lone segment at
        // 0x80010000 with filesz 0x900 and memsz 0x2000 gives fileEnd 0x80010900 and memEnd
        // 0x80012000.
        if (vaddr + filesz > fileEnd) fileEnd = vaddr + filesz;
        if (vaddr + memsz > memEnd) memEnd = vaddr + memsz;
    }
    if (low == UINT32_MAX) {
        std::fprintf(stderr, "ps_exe: %s has nothing to load\n", argv[1]);
        return 1;
    }
    // Rounds up to whole sectors: 0x900 is 2304 bytes, and (2304 + 2047) / 2048 = 2 sectors, or
    // 4096 bytes.
    const size_t imageSize = (fileEnd - low + kSector - 1) / kSector * kSector;
    // The zero fill supplies the gaps, the padding and the header fields not written below.
    std::vector<uint8_t> exe(kSector + imageSize, 0);
    for (int i = 0; i < phnum; ++i) {
        const size_t ph = phoff + size_t{phentsize} * i;
        if (read32(elf, ph) != 1) continue;
        const uint32_t offset = read32(elf, ph + 4), vaddr = read32(elf, ph + 8), filesz = read32(elf, ph + 16);
        if (filesz == 0) continue;
        if (offset + filesz > elf.size()) {
            std::fprintf(stderr, "ps_exe: %s is truncated\n", argv[1]);
            return 1;
        }
        std::memcpy(exe.data() + kSector + (vaddr - low), elf.data() + offset, filesz);
    }

    std::memcpy(exe.data(), "PS-X EXE", 8);
    write32(exe, 0x10, entry);
    write32(exe, 0x18, low);
    write32(exe, 0x1C, static_cast<uint32_t>(imageSize));
    // BSS past the padded image; the program clears all of its BSS itself.
    const uint32_t loadedEnd = low + static_cast<uint32_t>(imageSize);
    // In the example above loadedEnd is 0x80011000, leaving 0x1000 bytes to record. When the
    // padding already reaches memEnd, both fields stay zero.
    if (memEnd > loadedEnd) {
        write32(exe, 0x28, loadedEnd);
        write32(exe, 0x2C, memEnd - loadedEnd);
    }
    write32(exe, 0x30, kStackTop);
    const char region[] = "Sony Computer Entertainment Inc. for North America area";
    std::memcpy(exe.data() + 0x4C, region, sizeof region - 1);

    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(exe.data()), static_cast<std::streamsize>(exe.size()));
    // A failed open leaves the stream in a failed state as well, so this test also catches a path
    // that cannot be created.
    if (!out) {
        std::fprintf(stderr, "ps_exe: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
