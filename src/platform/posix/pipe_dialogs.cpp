#include "platform/posix/pipe_dialogs.h"

#include <cstdio>
#include <deque>
#include <thread>

#include "settings/dialog_templates.h"

namespace quorvel {

namespace proto = dialog_protocol;

namespace {

Notification notificationOf(const std::string& word) {
    if (word == proto::kClicked) return Notification::Clicked;
    if (word == proto::kChanged) return Notification::EditChanged;
    if (word == proto::kSelectionChanged) return Notification::SelectionChanged;
    return Notification::Other;
}

int flag(bool value) { return value ? 1 : 0; }

// Every message the window system delivers, inside the handler's brackets.
bool deliver(PipeDialog& dialog, int id, Notification notification) {
    DialogHandler& handler = dialog.handler();
    handler.enterMessage();
    const bool handled = handler.command(dialog, id, notification);
    handler.leaveMessage();
    return handled;
}

} // namespace

// One process and the windows it shows for one top-level dialog, run on one
// thread: the dialog, the dialogs it runs modally and their message boxes.
class DialogSession {
public:
    DialogSession(PipeDialogSystem& system, const DialogLimits& limits) : process(limits), system_(system) {}

    int run(int templateId, DialogHandler& handler, PipeDialog* owner);
    int messageBox(PipeDialog& owner, const char* text, const char* caption, MessageBoxKind kind);
    int newNumber() { return nextNumber_++; }

    DialogProcess process;
    bool shown = false;   // a window has been on the screen

private:
    struct Posted {
        PipeDialog* dialog;
        int id;
    };
    friend class PipeDialogSystem;

    // One user action or posted command, delivered; returns when there was
    // one, or the process failed.
    void pump();
    void deliverPosted();

    PipeDialogSystem& system_;
    int nextNumber_ = 1;
    std::map<int, PipeDialog*> windows_;            // this thread's
    std::map<int, std::optional<int>*> boxes_;      // message boxes awaiting the user
    // Under the system's mutex.
    std::deque<Posted> posted_;
    uint64_t postedCount_ = 0;
    uint64_t handledCount_ = 0;
    std::thread::id thread_ = std::this_thread::get_id();
};

int DialogSession::run(int templateId, DialogHandler& handler, PipeDialog* owner) {
    const int number = newNumber();
    PipeDialog dialog(*this, number, handler);
    const auto opened = process.request(proto::compose("open", number, templateId, owner ? owner->number() : 0));
    if (!opened || !opened->is("ok", 0)) {
        process.fail(opened && opened->is("error", 1) ? *opened->text(0) : "no window for template " +
                                                                             std::to_string(templateId));
        return -1;
    }
    windows_[number] = &dialog;
    if (owner) owner->child_ = &dialog;
    {
        std::lock_guard<std::mutex> lock(system_.mutex_);
        system_.open_[&dialog] = this;
    }
    handler.enterMessage();
    handler.opened(dialog);
    handler.leaveMessage();
    if (!dialog.ended_) {
        dialog.order(proto::compose("show", number));
        shown = shown || !process.failed();
    }
    while (!dialog.ended_ && !process.failed()) pump();
    {
        // Commands still on their way to it are done with: it has closed.
        std::lock_guard<std::mutex> lock(system_.mutex_);
        system_.open_.erase(&dialog);
        std::erase_if(posted_, [&](const Posted& posted) {
            if (posted.dialog != &dialog) return false;
            ++handledCount_;
            return true;
        });
    }
    system_.handled_.notify_all();
    if (owner) owner->child_ = nullptr;
    windows_.erase(number);
    if (!process.failed()) dialog.order(proto::compose("end", number));
    // A failed process may have shown anything: the logic's end value does
    // not count.
    return process.failed() ? -1 : *dialog.ended_;
}

int DialogSession::messageBox(PipeDialog& owner, const char* text, const char* caption, MessageBoxKind kind) {
    const int fallback = kind == MessageBoxKind::OkCancel ? kDialogCancel : kDialogOk;
    const int number = newNumber();
    const char* kindWord = kind == MessageBoxKind::OkCancel ? "okcancel" : "warning";
    const auto shownBox = process.request(proto::compose("message", number, owner.number(), kindWord,
                                                         proto::Quoted{text}, proto::Quoted{caption}));
    if (!shownBox || !shownBox->is("ok", 0)) return fallback;
    std::optional<int> answer;
    boxes_[number] = &answer;
    // A box ends with its owner, as the owner's other dialogs do.
    while (!answer && !owner.ended_ && !process.failed()) pump();
    boxes_.erase(number);
    if (!answer && !process.failed()) owner.order(proto::compose("end", number));
    return answer.value_or(fallback);
}

void DialogSession::pump() {
    proto::Message event;
    switch (process.next(event)) {
    case DialogProcess::Next::Failed: return;
    case DialogProcess::Next::Woken: deliverPosted(); return;
    case DialogProcess::Next::Event: break;
    }
    const int window = *event.number(0), id = *event.number(1);
    if (const auto box = boxes_.find(window); box != boxes_.end()) {
        *box->second = id;
        return;
    }
    // Actions the user took in a window the logic has just ended are late.
    const auto found = windows_.find(window);
    if (found == windows_.end() || found->second->ended_) return;
    deliver(*found->second, id, notificationOf(event.fields[2].text));
}

void DialogSession::deliverPosted() {
    for (;;) {
        Posted next{};
        {
            std::lock_guard<std::mutex> lock(system_.mutex_);
            if (posted_.empty()) return;
            next = posted_.front();
            posted_.pop_front();
        }
        if (!next.dialog->ended_) deliver(*next.dialog, next.id, Notification::Clicked);
        {
            std::lock_guard<std::mutex> lock(system_.mutex_);
            ++handledCount_;
        }
        system_.handled_.notify_all();
    }
}

PipeDialog::PipeDialog(DialogSession& session, int number, DialogHandler& handler)
    : session_(session), number_(number), handler_(handler) {}

std::optional<proto::Message> PipeDialog::call(const std::string& line, const char* word, std::size_t fields) {
    auto reply = session_.process.request(line);
    if (!reply || reply->word == "error") return std::nullopt;
    if (!reply->is(word, fields)) {
        session_.process.fail(session_.process.program() + " answered \"" + line + "\" with \"" + reply->word +
                              " ...\"");
        return std::nullopt;
    }
    return reply;
}

std::string PipeDialog::text(int id) {
    const auto reply = call(proto::compose("text", number_, id), "text", 1);
    return reply && reply->text(0) ? *reply->text(0) : std::string();
}

void PipeDialog::setText(int id, const std::string& text) {
    order(proto::compose("settext", number_, id, proto::Quoted{text}));
}

void PipeDialog::addListEntry(int id, const char* label) {
    order(proto::compose("additem", number_, id, proto::Quoted{label}));
}

int PipeDialog::selection(int id) {
    const auto reply = call(proto::compose("selection", number_, id), "value", 1);
    return reply ? reply->number(0).value_or(-1) : -1;
}

void PipeDialog::setSelection(int id, int index) { order(proto::compose("select", number_, id, index)); }

bool PipeDialog::checked(int id) {
    const auto reply = call(proto::compose("checked", number_, id), "value", 1);
    return reply && reply->number(0) == 1;
}

void PipeDialog::setChecked(int id, bool checked) {
    order(proto::compose("check", number_, id, flag(checked)));
}

void PipeDialog::setEnabled(int id, bool enabled) {
    order(proto::compose("enable", number_, id, flag(enabled)));
}

void PipeDialog::setReadOnly(int id, bool readOnly) {
    order(proto::compose("readonly", number_, id, flag(readOnly)));
}

void PipeDialog::setVisible(int id, bool visible) {
    order(proto::compose("visible", number_, id, flag(visible)));
}

void PipeDialog::setSpinRange(int id, int low, int high) {
    order(proto::compose("range", number_, id, low, high));
}

int PipeDialog::messageBox(const char* text, const char* caption, MessageBoxKind kind) {
    return session_.messageBox(*this, text, caption, kind);
}

void PipeDialog::endDialog(int result) {
    if (ended_) return;
    ended_ = result;
    // A nested dialog's loop runs on top of this one's and would keep it alive.
    if (child_) child_->endDialog(kDialogCancel);
}

int PipeDialog::runModal(int templateId, DialogHandler& handler) {
    return session_.run(templateId, handler, this);
}

std::optional<proto::Message> PipeDialog::layout() { return call(proto::compose("layout", number_), "layout", 6); }

std::optional<proto::Message> PipeDialog::describe(int index) {
    return call(proto::compose("describe", number_, index), "control", 10);
}

pid_t PipeDialog::processId() const { return session_.process.pid(); }

PipeDialogSystem::PipeDialogSystem(Locator locator, const DialogLimits& limits)
    : locator_(std::move(locator)), limits_(limits) {}

int PipeDialogSystem::runModal(int templateId, DialogHandler& handler, Owner) {
    // The host's windows are another toolkit's, in another connection: a
    // dialog has no owner here.
    const DialogTemplate* dialog = findDialogTemplate(templateId);
    const std::string caption = dialog ? dialog->caption : "dialog " + std::to_string(templateId);
    std::vector<std::string> argv;
    std::string why;
    if (!locator_(argv, why)) {
        std::fprintf(stderr, "SPU: cannot show \"%s\": %s.\n", caption.c_str(), why.c_str());
        return -1;
    }
    DialogSession session(*this, limits_);
    int result = -1;
    if (session.process.start(argv) && session.process.greet()) result = session.run(templateId, handler, nullptr);
    if (session.process.failed()) {
        std::fprintf(stderr, session.shown ? "SPU: \"%s\" closed: %s.\n" : "SPU: cannot show \"%s\": %s.\n",
                     caption.c_str(), session.process.failure().c_str());
    }
    session.process.close();
    return result;
}

// Delivered on the dialog's own thread, between two of its messages, as a
// message sent from another thread is; nothing happens once it has closed.
void PipeDialogSystem::sendCommand(DialogHandle handle, int id) {
    auto* dialog = static_cast<PipeDialog*>(handle);
    std::unique_lock<std::mutex> lock(mutex_);
    const auto found = open_.find(dialog);
    if (found == open_.end()) return;
    DialogSession& session = *found->second;
    if (session.thread_ == std::this_thread::get_id()) {
        lock.unlock();
        deliver(*dialog, id, Notification::Clicked);
        return;
    }
    session.posted_.push_back({dialog, id});
    const uint64_t ticket = ++session.postedCount_;
    session.process.wake();
    // The dialog's thread answers within the process's limits, or its
    // process fails and the dialog closes.
    const auto limit = limits_.idle + limits_.answer * 4;
    handled_.wait_for(lock, limit, [&] { return !open_.count(dialog) || session.handledCount_ >= ticket; });
}

} // namespace quorvel
