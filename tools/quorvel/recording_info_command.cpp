// quorvel info FILE.spu: what a recording holds, without loading the plug-in.
#include <cstdio>

#include "core/chip_constants.h"
#include "quorvel/commands.h"
#include "recorder/recording_format.h"

namespace quorvel::tool {
namespace {

namespace rec = recording;

// Takes an unsigned count, so callers must keep negative values out.
double seconds(uint64_t samples) { return static_cast<double>(samples) / kOutputRate; }

} // namespace

bool namesRecording(const std::string& path) {
    // Only all-lower or all-upper endings count: "a.spu" and "a.SPU" do, "a.Spu" does not. A bare
    // ".spu" is too short.
    return path.size() > 4 && (path.compare(path.size() - 4, 4, ".spu") == 0 || path.compare(path.size() - 4, 4, ".SPU") == 0);
}

// The snapshot has to be read before the events that follow it. The events are then counted in one
// pass, and the totals are printed even when that pass ends at a bad record.
int runRecordingInfo(const std::string& path) {
    rec::FileSource file;
    std::string error;
    if (!file.open(path, error)) {
        reportError(error);
        return kExitFailure;
    }
    rec::Reader reader(file);
    rec::Snapshot snapshot;
    if (!reader.readSnapshot(snapshot, error)) {
        reportError(path + ": " + error);
        return kExitFailure;
    }

    // One pair of totals for each event type, indexed by the type's numeric value.
    struct Kind {
        uint64_t count = 0, bytes = 0;
    } kinds[rec::kEventTypes];
    uint64_t events = 0;
    int32_t first = 0, last = 0;
    rec::Event event;
    rec::Reader::Status status;
    // Ends both at the end of the file and at a bad record; status is kept to tell them apart
    // after printing.
    while ((status = reader.next(event, error)) == rec::Reader::Status::kEvent) {
        Kind& kind = kinds[static_cast<int>(event.type)];
        ++kind.count;
        kind.bytes += event.bytes();
        // The old count is tested before it goes up, so first is set by the first event alone.
        if (events++ == 0) first = event.time;
        last = event.time;
    }

    std::printf("recording: %s (%llu bytes)\n", path.c_str(), static_cast<unsigned long long>(file.size()));
    // The sample count is shown as stored, even if negative, but the seconds are held at 0: as an
    // unsigned 64-bit number, -1 would become 18446744073709551615 samples.
    std::printf("duration:  %ld samples (%.3f s)\n", static_cast<long>(snapshot.duration), seconds(snapshot.duration > 0 ? snapshot.duration : 0));
    std::printf("events:    %llu\n", static_cast<unsigned long long>(events));
    for (int t = 0; t < rec::kEventTypes; ++t) {
        std::printf("  %-15s %10llu events %14llu bytes\n", rec::eventTypeName(static_cast<rec::EventType>(t)),
                    static_cast<unsigned long long>(kinds[t].count), static_cast<unsigned long long>(kinds[t].bytes));
    }
    // With no events, first and last are still their initial zeros and would look like a real
    // event at sample 0.
    if (events != 0) {
        std::printf("first:     sample %ld (%.3f s)\n", static_cast<long>(first), seconds(first));
        std::printf("last:      sample %ld (%.3f s)\n", static_cast<long>(last), seconds(last));
        if (snapshot.duration < last) {
            std::printf("note:      the duration comes before the last event (the host may have ended without "
                        "finishing the file); a replay plays to the last event\n");
        }
    }
    // Puts the totals out before the error message that may follow on another stream.
    std::fflush(stdout);
    if (status == rec::Reader::Status::kBad) {
        reportError(path + ": " + error + "; the events above are those before it");
        return kExitFailure;
    }
    return kExitOk;
}

} // namespace quorvel::tool
