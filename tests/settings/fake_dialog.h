#pragma once
// A dialog window without a window system: the controls of one template from
// the plug-in's table, each with the state the logic can set and read. Using
// a control the template does not have, or one of the wrong kind, fails the
// test, so the logic and the templates cannot drift apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/config_store.h"
#include "platform/dialog_window.h"
#include "platform/library_loader.h"
#include "settings/dialog_templates.h"

namespace quorvel::test {

struct FakeControl {
    FakeControl(ControlKind kind, std::string text) : kind(kind), text(std::move(text)) {}
    ControlKind kind;
    std::string text;
    std::vector<std::string> entries;
    int selection = -1;
    bool checked = false;
    bool enabled = true;
    bool readOnly = false;
    bool visible = true;
    int spinLow = 0;
    int spinHigh = 0;
};

struct ShownMessage {
    std::string text;
    std::string caption;
    MessageBoxKind kind;
};

class FakeDialog final : public DialogWindow {
public:
    // What a nested dialog does once it has opened: the user's clicks.
    using Script = std::function<void(FakeDialog& dialog, DialogHandler& handler)>;

    explicit FakeDialog(int templateId) : templateId_(templateId) {
        const DialogTemplate* found = findDialogTemplate(templateId);
        if (!found) {
            ADD_FAILURE() << "no template " << templateId;
            return;
        }
        for (const ControlTemplate& c : found->controls)
            if (c.id != QV_IDC_NONE) controls_.emplace(c.id, FakeControl(c.kind, c.text));
    }

    // The window system's side: every message inside the handler's brackets.
    void open(DialogHandler& handler) {
        handler.enterMessage();
        handler.opened(*this);
        handler.leaveMessage();
    }
    bool send(DialogHandler& handler, int id, Notification notification = Notification::Clicked) {
        handler.enterMessage();
        const bool handled = handler.command(*this, id, notification);
        handler.leaveMessage();
        return handled;
    }
    // The user picks a list entry: the list notifies its new selection.
    bool pick(DialogHandler& handler, int id, int index) {
        at(id, ControlKind::DropDownList).selection = index;
        return send(handler, id, Notification::SelectionChanged);
    }
    // The user clicks a check box, which toggles itself.
    bool tick(DialogHandler& handler, int id) {
        FakeControl& box = at(id, ControlKind::CheckBox);
        box.checked = !box.checked;
        return send(handler, id, Notification::Clicked);
    }
    // One click on an up-down's arrow: the buddy's integer moves within the
    // range, and the edit reports its change.
    bool spin(DialogHandler& handler, int spinId, int buddyId, int step) {
        const FakeControl& spinner = at(spinId, ControlKind::UpDown);
        FakeControl& buddy = at(buddyId, ControlKind::Edit);
        const int value = std::stoi(buddy.text) + step;
        buddy.text = std::to_string(std::clamp(value, spinner.spinLow, spinner.spinHigh));
        return send(handler, buddyId, Notification::EditChanged);
    }

    FakeControl& control(int id) {
        auto found = controls_.find(id);
        if (found == controls_.end()) {
            ADD_FAILURE() << "template " << templateId_ << " has no control " << id;
            return missing_;
        }
        return found->second;
    }

    std::string text(int id) override { return control(id).text; }
    void setText(int id, const std::string& text) override { control(id).text = text; }
    void addListEntry(int id, const char* label) override {
        at(id, ControlKind::DropDownList).entries.push_back(label);
    }
    int selection(int id) override { return at(id, ControlKind::DropDownList).selection; }
    void setSelection(int id, int index) override {
        FakeControl& list = at(id, ControlKind::DropDownList);
        list.selection = index >= 0 && index < static_cast<int>(list.entries.size()) ? index : -1;
    }
    bool checked(int id) override { return at(id, ControlKind::CheckBox).checked; }
    void setChecked(int id, bool checked) override { at(id, ControlKind::CheckBox).checked = checked; }
    void setEnabled(int id, bool enabled) override { control(id).enabled = enabled; }
    void setReadOnly(int id, bool readOnly) override { at(id, ControlKind::Edit).readOnly = readOnly; }
    void setVisible(int id, bool visible) override { control(id).visible = visible; }
    void setSpinRange(int id, int low, int high) override {
        FakeControl& spinner = at(id, ControlKind::UpDown);
        spinner.spinLow = low;
        spinner.spinHigh = high;
    }
    int messageBox(const char* text, const char* caption, MessageBoxKind kind) override {
        messages.push_back({text, caption, kind});
        return kind == MessageBoxKind::OkCancel ? answer : kDialogOk;
    }
    void endDialog(int result) override {
        if (!ended) ended = result;
    }
    int runModal(int templateId, DialogHandler& handler) override {
        nestedTemplates.push_back(templateId);
        FakeDialog nested(templateId);
        nested.open(handler);
        if (nestedScript) nestedScript(nested, handler);
        return nested.ended.value_or(-1);
    }
    DialogHandle handle() override { return this; }

    std::optional<int> ended;
    std::vector<ShownMessage> messages;
    int answer = kDialogOk;               // the user's answer to an OK/Cancel question
    Script nestedScript;                  // what the user does in a nested dialog
    std::vector<int> nestedTemplates;     // the nested dialogs run, in order

private:
    FakeControl& at(int id, ControlKind kind) {
        FakeControl& found = control(id);
        if (&found != &missing_ && found.kind != kind)
            ADD_FAILURE() << "control " << id << " of template " << templateId_ << " is of another kind";
        return found;
    }

    int templateId_;
    std::map<int, FakeControl> controls_;
    FakeControl missing_{ControlKind::Static, ""};
};

// A loader that knows only the libraries it is told are installed.
class FakeLibraries final : public LibraryLoader {
public:
    void* load(const char* name) override {
        loads.push_back(name);
        if (!installed) return nullptr;
        ++loaded;
        return this;
    }
    void* symbol(void*, const char*) override { return nullptr; }
    void unload(void*) override { --loaded; }

    bool installed = false;
    int loaded = 0;                   // loads not yet undone
    std::vector<std::string> loads;
};

// A settings store that holds nothing and never opens: the dialogs' logic
// never needs one.
class NoStore final : public ConfigStore {
public:
    bool openKey(bool&) override { return false; }
    bool queryValue(const char*, int32_t&) override { return false; }
    void setValue(const char*, int32_t) override {}
    void closeKey() override {}
};

} // namespace quorvel::test
