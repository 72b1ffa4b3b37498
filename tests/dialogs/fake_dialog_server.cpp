// A dialog process that misbehaves the way a broken or foreign program
// might: fake_dialog_server --serve MODE.
//   garbled        answers hello, then every request with a line of noise
//   garbled-hello  answers hello with noise
//   other-version  refuses hello as a program of another build does
//   event-answer   answers hello, then a request with an event
//   silent         answers hello, then reads requests and never answers
//   exit           exits at once, status 3
//   descriptors    refuses hello with the list of its open descriptors and
//                  what standard input and output are
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool readLine(std::string& line) {
    line.clear();
    char c = 0;
    while (read(0, &c, 1) == 1) {
        if (c == '\n') return true;
        line += c;
    }
    return false;
}

void say(const char* line) {
    const std::string data = std::string(line) + '\n';
    if (write(1, data.data(), data.size()) < 0) _exit(1);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "--serve") != 0) return 2;
    const std::string mode = argv[2];
    if (mode == "exit") return 3;
    std::string line;
    if (!readLine(line)) return 1;
    if (mode == "garbled-hello") {
        say("\x01\x02 ready?");
        return 0;
    }
    if (mode == "descriptors") {
        std::string open;
        DIR* listing = opendir("/proc/self/fd");
        while (const dirent* entry = listing ? readdir(listing) : nullptr) {
            const int fd = atoi(entry->d_name);
            if (entry->d_name[0] == '.' || fd == dirfd(listing)) continue;
            open += std::string(open.empty() ? "" : " ") + entry->d_name;
        }
        if (listing) closedir(listing);
        struct stat in{}, out{};
        fstat(0, &in);
        fstat(1, &out);
        const bool oneSocket = S_ISSOCK(in.st_mode) && in.st_ino == out.st_ino;
        say(("error \"descriptors " + open + (oneSocket ? ", one socket" : ", not one socket") + "\"").c_str());
        return 0;
    }
    if (mode == "other-version") {
        say("error \"spuQuorvel-config 0.0.1 does not speak to this plug-in\"");
        return 1;
    }
    say("ready");
    while (readLine(line)) {
        if (mode == "garbled") say("ok \"unterminated");
        if (mode == "event-answer") say("event 1 1 clicked");
    }
    return 0;
}
