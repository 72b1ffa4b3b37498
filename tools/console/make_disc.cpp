// make_disc: builds a bootable test disc as .cue + .bin from our own parts.
//
//   make_disc OUT_BASE PROGRAM.EXE [--cd-audio REFERENCE_DIR | --soak SECONDS]
//
// Track 1 is a Mode 2 data track with an ISO 9660 file system: SYSTEM.CNF,
// which names the program the console boots, and the program. With
// --cd-audio the disc also gets the XA file MUSIC.XA (two interleaved XA
// ADPCM channels of known noise, data sectors between them) and track 2, a
// CD-DA track of known stereo noise; the source signals are written to
// REFERENCE_DIR as raw 16-bit samples for the analysis of what a host plays.
// --soak lays out the same two for the soak program: SECONDS of each, the
// noise with the pilot tone of soak_plan.h under it.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/cd_sector.h"
#include "console/disc_layout.h"
#include "console/soak_plan.h"
#include "console/test_signals.h"
#include "xa/xa_encoder.h"

namespace {

namespace fs = std::filesystem;

// ISO 9660 fixes the first volume descriptor at sector 16. The terminator takes 17, and the tables
// and root directory get one sector apiece, which leaves 21 for the first file.
constexpr uint32_t kPrimaryDescriptor = 16;
constexpr uint32_t kPathTableL = 18, kPathTableM = 19, kRootDirectory = 20, kFirstFile = 21;

struct File {
    std::string name;  // "SYSTEM.CNF"
    uint32_t lba = 0;
    uint32_t bytes = 0;  // as recorded in the directory
    std::vector<uint8_t> data;  // Form 1 contents; empty for the XA file
    bool xa = false;
};

// ISO 9660 stores many numbers twice, little-endian then big-endian: 0x0102 becomes 02 01 01 02.
void both16(uint8_t* p, uint16_t v) {
    p[0] = p[3] = static_cast<uint8_t>(v);
    p[1] = p[2] = static_cast<uint8_t>(v >> 8);
}
void both32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = p[7 - i] = static_cast<uint8_t>(v >> (8 * i));
}
void le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void be32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[3 - i] = static_cast<uint8_t>(v >> (8 * i));
}
// Pads with spaces and cuts off what exceeds the field.
void text(uint8_t* p, size_t size, const std::string& s) {
    std::memset(p, ' ', size);
    std::memcpy(p, s.data(), std::min(size, s.size()));
}

// A directory record; identifier 0x00 is ".", 0x01 "..". The system-use
// field carries the CD-XA attributes (Form 1 or Form 2 interleaved).
std::vector<uint8_t> directoryRecord(const std::string& id, uint32_t lba, uint32_t bytes, bool directory, bool xa) {
    const size_t idLength = id.size();
    // The fixed part is 33 bytes, and a pad byte after an even-length identifier keeps the 14-byte
    // XA field at an even offset. "MUSIC.XA;1" has 10 characters: 33 + 10 + 1 = 44, so the record
    // is 58 bytes long.
    const size_t base = 33 + idLength + (idLength % 2 == 0 ? 1 : 0);
    std::vector<uint8_t> r(base + 14, 0);
    r[0] = static_cast<uint8_t>(r.size());
    both32(&r[2], lba);
    both32(&r[10], bytes);
    const uint8_t date[7] = {124, 1, 1, 0, 0, 0, 0};  // 2024-01-01, fixed so builds repeat
    std::memcpy(&r[18], date, 7);
    r[25] = directory ? 2 : 0;
    both16(&r[28], 1);
    r[32] = static_cast<uint8_t>(idLength);
    std::memcpy(&r[33], id.data(), idLength);
    uint8_t* xaField = &r[base];
    const uint16_t attributes = directory ? 0x8D55 : (xa ? 0x3555 : 0x0D55);
    // Unlike the ISO numbers before it, the attribute word is stored big-endian only.
    xaField[4] = static_cast<uint8_t>(attributes >> 8);
    xaField[5] = static_cast<uint8_t>(attributes);
    xaField[6] = 'X';
    xaField[7] = 'A';
    xaField[8] = xa ? DISC_XA_FILE : 0;
    return r;
}

// A file that cannot be opened gives an empty vector, which main's size check then rejects.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool writeRaw(const fs::path& path, const std::vector<int16_t>& samples) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    const bool soak = argc == 5 && std::strcmp(argv[3], "--soak") == 0;
    if (argc != 3 && !(argc == 5 && std::strcmp(argv[3], "--cd-audio") == 0) && !soak) {
        std::fprintf(stderr, "usage: make_disc OUT_BASE PROGRAM.EXE [--cd-audio REFERENCE_DIR | --soak SECONDS]\n");
        return 2;
    }
    const fs::path outBase = argv[1];
    const fs::path program = argv[2];
    // True for both five-argument forms: --soak lays out the same XA file and second track as
    // --cd-audio.
    const bool cdAudio = argc == 5;
    const xa::Format format{DISC_XA_RATE, 4, false};
    const int cddaSeconds = soak ? std::atoi(argv[4]) : DISC_CDDA_SECONDS;
    // The extra sector covers the fraction lost in rounding down: 10 s is 378,000 samples, or
    // 93.75 sectors of 4,032, so 94 are used.
    const uint32_t xaAudioSectors =
        soak ? static_cast<uint32_t>(cddaSeconds * DISC_XA_RATE / xa::framesPerSector(format) + 1) : DISC_XA_AUDIO_SECTORS;
    if (soak && (cddaSeconds < 1 || cddaSeconds > 70)) {
        std::fprintf(stderr, "make_disc: --soak takes 1 to 70 seconds\n");
        return 2;
    }

    // Upper case, because the name goes both into the directory and into the BOOT line, and the
    // two have to match.
    std::string exeName = program.filename().string();
    std::transform(exeName.begin(), exeName.end(), exeName.begin(), [](unsigned char c) { return std::toupper(c); });
    const std::vector<uint8_t> exe = readFile(program.string());
    // The size test comes first so that the comparison stays inside the data; the executable's
    // header alone fills 2,048 bytes.
    if (exe.size() < 2048 || std::memcmp(exe.data(), "PS-X EXE", 8) != 0) {
        std::fprintf(stderr, "make_disc: %s is no console executable\n", argv[2]);
        return 1;
    }
    const std::string cnf = "BOOT = cdrom:\\" + exeName + ";1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFF00\r\n";

    std::vector<File> files;
    files.push_back({"SYSTEM.CNF;1", 0, static_cast<uint32_t>(cnf.size()), {cnf.begin(), cnf.end()}});
    files.push_back({exeName + ";1", 0, static_cast<uint32_t>(exe.size()), exe});
    // Files follow one another from sector 21, sizes rounded up to whole sectors: a one-sector
    // SYSTEM.CNF puts the program at 22, and 2,049 bytes would take two sectors.
    uint32_t next = kFirstFile;
    for (File& f : files) {
        f.lba = next;
        next += (f.bytes + 2047) / 2048;
    }
    const uint32_t xaSectors = xaAudioSectors * DISC_XA_INTERLEAVE;
    if (cdAudio) {
        // The XA file's start is fixed because the console program seeks to DISC_XA_LBA without
        // reading the directory. Ending exactly at that sector is still fine, and a gap before it
        // stays blank.
        if (next > DISC_XA_LBA) {
            std::fprintf(stderr, "make_disc: the program reaches past sector %d, where the XA file starts\n", DISC_XA_LBA);
            return 1;
        }
        // The size counts 2,048 bytes a sector even for Form 2 sectors, which hold more: 72 × 16 =
        // 1,152 sectors are recorded as 2,359,296 bytes.
        files.push_back({"MUSIC.XA;1", DISC_XA_LBA, xaSectors * 2048, {}, true});
        next = DISC_XA_LBA + xaSectors;
    }
    const uint32_t trackSectors = next;
    // ISO 9660 wants directory records in name order. Sorting waits until the sectors are
    // assigned, so it changes the order of the records and not where the files lie.
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.name < b.name; });

    std::vector<cd::RawSector> track(trackSectors);
    const std::vector<uint8_t> zeros(2048, 0);
    // Starts with a valid empty sector everywhere, so the unused ones, such as 0 to 15, also carry
    // a correct header and EDC.
    for (uint32_t lba = 0; lba < trackSectors; ++lba) track[lba] = cd::form1Sector(lba, zeros.data());
    // Replaces a blank sector. `data` has to hold at least 2,048 bytes, since form1Sector copies
    // that many; `last` marks the end of a file or structure.
    auto put = [&](uint32_t lba, const std::vector<uint8_t>& data, bool last) {
        cd::Subheader sub;
        if (last) sub.submode |= cd::kEndOfRecord | cd::kEndOfFile;
        track[lba] = cd::form1Sector(lba, data.data(), sub);
    };

    // Root directory.
    std::vector<uint8_t> root;
    auto append = [&root](const std::vector<uint8_t>& r) { root.insert(root.end(), r.begin(), r.end()); };
    // "." and ".." come first, and both point to the root, which is its own parent.
    append(directoryRecord(std::string(1, '\0'), kRootDirectory, 2048, true, false));
    append(directoryRecord(std::string(1, '\1'), kRootDirectory, 2048, true, false));
    for (const File& f : files) append(directoryRecord(f.name, f.lba, f.bytes, false, f.xa));
    root.resize(2048, 0);
    put(kRootDirectory, root, true);

    // Path tables: the root alone.
    std::vector<uint8_t> pathL(2048, 0), pathM(2048, 0);
    // One entry: identifier length, the root's sector at byte 2, and parent number 1 as a 16-bit
    // value at byte 6. That puts the 1 in byte 6 of the little-endian table and in byte 7 of the
    // big-endian one.
    pathL[0] = pathM[0] = 1;
    le32(&pathL[2], kRootDirectory);
    be32(&pathM[2], kRootDirectory);
    pathL[6] = 1;
    pathM[7] = 1;
    put(kPathTableL, pathL, true);
    put(kPathTableM, pathM, true);

    // Primary volume descriptor and terminator.
    std::vector<uint8_t> pvd(2048, 0);
    pvd[0] = 1;
    std::memcpy(&pvd[1], "CD001", 5);
    pvd[6] = 1;
    text(&pvd[8], 32, "PLAYSTATION");
    text(&pvd[40], 32, soak ? "QUORVEL_SOAK" : cdAudio ? "QUORVEL_CDAUDIO" : "QUORVEL_VOICES");
    both32(&pvd[80], trackSectors);
    both16(&pvd[120], 1);
    both16(&pvd[124], 1);
    both16(&pvd[128], 2048);
    // The path table's length in bytes: 8 fixed, the one-byte root identifier and a pad byte.
    both32(&pvd[132], 10);
    le32(&pvd[140], kPathTableL);
    be32(&pvd[148], kPathTableM);
    const std::vector<uint8_t> rootRecord = directoryRecord(std::string(1, '\0'), kRootDirectory, 2048, true, false);
    // The descriptor has 34 bytes for the root record, up to the text at 190. The record built
    // here is 48 bytes with its XA field, so that field is left off and the length byte corrected.
    std::memcpy(&pvd[156], rootRecord.data(), 34);
    pvd[156] = 34;
    // Unused text fields have to hold spaces, not zeros. The one at 574 is filled in just after.
    for (size_t at : {190u, 318u, 446u, 574u}) text(&pvd[at], 128, "");
    text(&pvd[574], 128, "QUORVEL SPU PLUGIN TESTS");
    for (size_t at : {702u, 739u, 776u}) text(&pvd[at], 37, "");
    // A date is 16 digits and a zone byte; all-zero digits mean "not set". The first two are then
    // given a fixed date, so that builds repeat.
    for (size_t at : {813u, 830u, 847u, 864u}) {
        std::memset(&pvd[at], '0', 16);
        pvd[at + 16] = 0;
    }
    std::memcpy(&pvd[813], "2024010100000000", 16);
    std::memcpy(&pvd[830], "2024010100000000", 16);
    pvd[881] = 1;
    // The signature that marks the disc as CD-XA.
    std::memcpy(&pvd[1024], "CD-XA001", 8);
    // Not marked as last, because the terminator in the next sector ends the descriptor set.
    put(kPrimaryDescriptor, pvd, false);
    std::vector<uint8_t> terminator(2048, 0);
    terminator[0] = 255;
    std::memcpy(&terminator[1], "CD001", 5);
    terminator[6] = 1;
    put(kPrimaryDescriptor + 1, terminator, true);

    for (const File& f : files) {
        if (f.xa) continue;
        const uint32_t count = (f.bytes + 2047) / 2048;
        for (uint32_t i = 0; i < count; ++i) {
            std::vector<uint8_t> chunk(2048, 0);
            // The last chunk copies what remains and keeps zeros after it: for a 3,000-byte file
            // the second chunk takes 952 bytes.
            std::copy_n(f.data.begin() + i * 2048, std::min<size_t>(2048, f.data.size() - i * 2048), chunk.begin());
            put(f.lba + i, chunk, i + 1 == count);
        }
    }

    fs::path cdda;
    if (cdAudio) {
        // Derived from the sector count and not from the requested time, so the signals fill their
        // sectors: 72 × 4,032 / 37,800 = 7.68 s.
        const double seconds = static_cast<double>(xaAudioSectors * xa::framesPerSector(format)) / DISC_XA_RATE;
        const double pilot = soak ? SOAK_PILOT_HZ : 0;
        const std::vector<int16_t> music = console_disc::xaSignal(DISC_XA_RATE, seconds, 0xA11CE, pilot);
        const std::vector<int16_t> decoy = console_disc::xaSignal(DISC_XA_RATE, seconds, 0xDEC0);
        const std::vector<xa::Sector> musicSectors = xa::encode(music, format);
        const std::vector<xa::Sector> decoySectors = xa::encode(decoy, format);
        for (uint32_t i = 0; i < xaSectors; ++i) {
            const uint32_t lba = DISC_XA_LBA + i;
            // For i = 24 the slot is 8 and the period 1, so sector 88 gets the decoy's second
            // sector. Both encoded lists need one entry per period.
            const uint32_t slot = i % DISC_XA_INTERLEAVE, period = i / DISC_XA_INTERLEAVE;
            const bool last = i + 1 == xaSectors;
            if (slot == 0 || slot == DISC_XA_INTERLEAVE / 2) {
                cd::Subheader sub{DISC_XA_FILE, static_cast<uint8_t>(slot == 0 ? DISC_XA_CHANNEL : DISC_XA_DECOY_CHANNEL),
                                  static_cast<uint8_t>(cd::kAudio | cd::kRealTime), xa::codingInfo(format)};
                const xa::Sector& s = slot == 0 ? musicSectors[period] : decoySectors[period];
                track[lba] = cd::form2Sector(lba, s.data(), sub);
            } else {
                // Channel 0 belongs to neither audio stream. The file's length is a multiple of
                // 16, so its last sector falls in slot 15 and the end marks are set in this
                // branch.
                cd::Subheader sub{DISC_XA_FILE, 0, cd::kData, 0};
                if (last) sub.submode |= cd::kEndOfRecord | cd::kEndOfFile;
                track[lba] = cd::form1Sector(lba, zeros.data(), sub);
            }
        }
        const std::vector<int16_t> cddaSamples = console_disc::cddaSignal(cddaSeconds, pilot);
        // With --soak the fourth argument is a number of seconds, not a directory, so no
        // references are written.
        if (!soak) {
            const fs::path refs = argv[4];
            fs::create_directories(refs);
            if (!writeRaw(refs / "xa_channel.raw", music) || !writeRaw(refs / "xa_decoy.raw", decoy) ||
                !writeRaw(refs / "cdda.raw", cddaSamples)) {
                std::fprintf(stderr, "make_disc: cannot write the reference signals to %s\n", refs.c_str());
                return 1;
            }
        }
        // Track 2's file: 2 s of pregap silence, then the signal.
        cdda = outBase;
        // += extends the file name itself, where / would add a directory: "out/disc" becomes
        // "out/disc-track2.bin".
        cdda += "-track2.bin";
        // 150 × 2,352 / 2 = 176,400 samples, two seconds of stereo at 44,100 Hz. The cue sheet's
        // INDEX 01 at 00:02:00 relies on this length.
        std::vector<int16_t> withPregap(cd::kLeadInSectors * cd::kRawSectorBytes / 2, 0);
        withPregap.insert(withPregap.end(), cddaSamples.begin(), cddaSamples.end());
        if (!writeRaw(cdda, withPregap)) {
            std::fprintf(stderr, "make_disc: cannot write %s\n", cdda.c_str());
            return 1;
        }
    }

    fs::path bin = outBase;
    bin += ".bin";
    fs::path cue = outBase;
    cue += ".cue";
    std::ofstream binOut(bin, std::ios::binary);
    for (const cd::RawSector& s : track) binOut.write(reinterpret_cast<const char*>(s.data()), s.size());
    std::ofstream cueOut(cue);
    // Names the image without its directory, so the .cue and .bin files have to stay together.
    // Index times count from the start of the named file.
    cueOut << "FILE \"" << bin.filename().string() << "\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
    if (cdAudio)
        cueOut << "FILE \"" << cdda.filename().string()
               << "\" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n";
    if (!binOut || !cueOut) {
        std::fprintf(stderr, "make_disc: cannot write %s\n", cue.c_str());
        return 1;
    }
    return 0;
}
