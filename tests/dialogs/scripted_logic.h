#pragma once
// A dialog logic for the protocol's tests: it does what the test scripts when
// the dialog opens and on each command, records every command it receives,
// and runs test code on the dialog's own thread on request.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/posix/pipe_dialogs.h"
#include "settings/dialog_ids.h"
#include "virtual_display.h"

namespace quorvel::test {

// A command id no template has: the logic runs the test's task.
inline constexpr int kRunTask = 4242;

struct Command {
    int id;
    Notification notification;
    bool operator==(const Command&) const = default;
};

class ScriptedLogic final : public DialogHandler {
public:
    using Reaction = std::function<bool(DialogWindow&, int id, Notification)>;

    void opened(DialogWindow& window) override {
        auto& dialog = static_cast<PipeDialog&>(window);
        pid = dialog.processId();
        handle = dialog.handle();
        if (onOpen) onOpen(dialog);
        ready = true;
    }
    bool command(DialogWindow& window, int id, Notification notification) override {
        if (id == kRunTask) {
            task(static_cast<PipeDialog&>(window));
            return true;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            seen_.push_back({id, notification});
        }
        changed_.notify_all();
        if (onCommand) return onCommand(window, id, notification);
        if (id != QV_IDC_OK && id != QV_IDC_CANCEL) return false;
        window.endDialog(id);
        return true;
    }

    // Waits for the command to arrive; false after the limit.
    bool waitFor(Command wanted, std::chrono::milliseconds limit = 10s) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [&] {
            for (const Command& c : seen_)
                if (c == wanted) return true;
            return false;
        });
    }
    std::vector<Command> seen() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }
    void forget() {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.clear();
    }

    std::function<void(PipeDialog&)> onOpen;
    Reaction onCommand;
    std::function<void(PipeDialog&)> task;
    std::atomic<bool> ready{false};
    std::atomic<pid_t> pid{-1};
    std::atomic<DialogHandle> handle{nullptr};

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Command> seen_;
};

// runModal on a thread of its own, as a host's GUI thread or the realtime
// window's thread runs it. A dialog still running at the end fails the test,
// and its process is killed so that the thread ends.
class RunningDialog {
public:
    RunningDialog(DialogSystem& system, int templateId, ScriptedLogic& logic) : logic_(logic) {
        thread_ = std::thread([this, &system, templateId] {
            result = system.runModal(templateId, logic_, DialogSystem::Owner::None);
            done = true;
        });
    }
    ~RunningDialog() {
        if (!finish(10s)) {
            ADD_FAILURE() << "the dialog is still running";
            if (logic_.pid > 0) kill(logic_.pid, SIGKILL);
        }
        thread_.join();
    }
    bool opened(std::chrono::milliseconds limit = 15s) {
        return waitUntil([&] { return logic_.ready.load() || done.load(); }, limit) && logic_.ready;
    }
    bool finish(std::chrono::milliseconds limit = 10s) {
        return waitUntil([&] { return done.load(); }, limit);
    }
    // Runs on the dialog's thread, between two of its messages.
    void onDialogThread(DialogSystem& system, std::function<void(PipeDialog&)> task) {
        logic_.task = std::move(task);
        system.sendCommand(logic_.handle, kRunTask);
    }

    std::atomic<int> result{-99};
    std::atomic<bool> done{false};

private:
    ScriptedLogic& logic_;
    std::thread thread_;
};

} // namespace quorvel::test
