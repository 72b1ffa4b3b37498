// The dialogs' protocol, end to end: the plug-in's side (PipeDialogSystem)
// against the real spuQuorvel-config on a private display, driven by a
// scripted logic in place of the settings dialogs; and the failures a dialog
// process can show: death, silence, garbled answers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>

#include "platform/posix/dialog_protocol.h"
#include "scripted_logic.h"
#include "settings/dialog_templates.h"

namespace quorvel::test {
namespace {

namespace proto = dialog_protocol;

// The tests find the window by this caption, so it has to match the template's caption exactly.
constexpr const char* kConfigure = "Configure Quorvel SPU Plugin";
const std::string kServer = QUORVEL_BINARY_DIR "/spuQuorvel-config";

// Builds a locator that always succeeds with a fixed command line. It holds its own copy of argv,
// so the caller's vector may go away, and it leaves its second string argument untouched.
PipeDialogSystem::Locator program(std::vector<std::string> argv) {
    return [argv](std::vector<std::string>& out, std::string&) {
        out = argv;
        return true;
    };
}

// PipeDialog::describe() takes a control's position in its template, while the tests think in ids.
// This finds the first control with the id; a missing one records a test failure and yields -1.
// The template itself has to exist, since the lookup is dereferenced directly.
int indexOf(int templateId, int id) {
    const auto controls = findDialogTemplate(templateId)->controls;
    for (size_t i = 0; i < controls.size(); ++i)
        if (controls[i].id == id) return static_cast<int>(i);
    ADD_FAILURE() << "no control " << id;
    return -1;
}

// One control as the window reports it. The defaults are also what describe() returns when no
// reply came, so a lost reply shows up as id 0, no size and not visible.
struct Place {
    int id = 0;
    std::string kind;
    int x = 0, y = 0, width = 0, height = 0;
    bool enabled = false, visible = false, clipped = false;
    std::string text;
};

// Field 0 is the first argument after the reply's leading word. The order is id, kind, x, y,
// width, height, then the enabled, visible and clipped flags, then the text; a change to the order
// in the program has to be made here as well.
Place describe(PipeDialog& dialog, int index) {
    const auto reply = dialog.describe(index);
    if (!reply) return {};
    return {*reply->number(0),          reply->fields[1].text, *reply->number(2),  *reply->number(3),
            *reply->number(4),          *reply->number(5),     reply->number(6) == 1, reply->number(7) == 1,
            reply->number(8) == 1,      *reply->text(9)};
}

// Where the user clicks a control: its centre, in its window's pixels; an
// up-down's upper or lower arrow.
using Points = std::map<std::string, std::pair<int, int>>;
// Control places are relative to the dialog's content, so layout fields 4 and 5 are added as its
// offset within the window. Each control gets three keys, such as "1015", "1015up" and "1015down".
// For a height of 20 they lie 10, 5 and 15 pixels below its top. Controls that share an id
// overwrite each other and the last one wins.
Points clickPoints(PipeDialog& dialog, int templateId) {
    const auto layout = dialog.layout();
    const int left = layout ? *layout->number(4) : 0, top = layout ? *layout->number(5) : 0;
    Points points;
    const auto controls = findDialogTemplate(templateId)->controls;
    for (size_t i = 0; i < controls.size(); ++i) {
        const Place p = describe(dialog, static_cast<int>(i));
        const std::string id = std::to_string(p.id);
        points[id] = {left + p.x + p.width / 2, top + p.y + p.height / 2};
        points[id + "up"] = {left + p.x + p.width / 2, top + p.y + p.height / 4};
        points[id + "down"] = {left + p.x + p.width / 2, top + p.y + p.height * 3 / 4};
    }
    return points;
}

// An id that the map does not hold throws std::out_of_range from at(), which fails the test
// instead of clicking somewhere arbitrary.
bool click(const VirtualDisplay& display, const std::string& window, const Points& points, const std::string& what) {
    const auto point = points.at(what);
    return display.click(window, point.first, point.second);
}

TEST(DialogProtocolLines, StringsSurviveQuotingAndBadLinesAreRefused) {
    for (const std::string text : {"", "plain", "say \"hi\"", "back\\slash", "two\nlines\ttab", "\x01\x7f",
                                   "Grüße, ½"}) {
        // Round trip through both directions. Control characters have to be escaped by compose(),
        // since parse() refuses a raw one, as the last garbled sample below shows.
        const auto line = proto::parse(proto::compose("settext", 1, -1000, proto::Quoted{text}));
        ASSERT_TRUE(line) << text;
        EXPECT_TRUE(line->is("settext", 3));
        EXPECT_EQ(line->number(1), -1000);
        EXPECT_EQ(line->text(2), text);
    }
    EXPECT_EQ(proto::compose("check", 2, 1008, 1), "check 2 1008 1");
    // Each sample breaks one rule: an empty line, a leading, trailing or doubled space, a quoted
    // first word, an unclosed string, an unknown or cut-off escape, a tab as separator, a quote
    // directly after a word, text directly after a closing quote, and a raw control character.
    for (const char* garbled : {"", " ok", "ok ", "ok  1", "\"ok\"", "text \"open", "text \"bad \\q\"",
                                "text \"\\x4\"", "ok\t1", "ok 1\"2\"", "text \"a\"b", "ok \x01"})
        EXPECT_FALSE(proto::parse(garbled)) << garbled;
    const auto event = proto::parse("event 3 1025 selchange");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->number(1), 1025);
    // A bare word is a valid field but not a number, so asking for it as one gives an empty
    // result.
    EXPECT_FALSE(event->number(2));
    // The line itself parses; only the conversion fails, because the value is beyond the
    // 2147483647 that a 32-bit int can hold.
    EXPECT_FALSE(proto::parse("value 99999999999")->number(0));
}

class PipeDialogsTest : public ::testing::Test {
protected:
    // A fatal failure here skips the test body, so no test runs against a display that did not
    // start. TearDown still runs.
    void SetUp() override { ASSERT_TRUE(display.ready()) << "Xvfb did not start"; }
    void TearDown() override {
        // Runs while the fixture's members are still alive, so a process has to disappear along
        // with its dialog and cannot rely on the destructor of dialogs. The wait allows for an
        // exit that trails the end of the dialog.
        EXPECT_TRUE(waitUntil([] { return childProcesses(proto::kProgramName).empty(); }, 5s))
            << "a dialog process was left behind";
        EXPECT_TRUE(display.windows(kConfigure).empty()) << "a window was left behind";
    }

    // Runs Configure's template under the logic; its window, and where its
    // controls are clicked.
    std::unique_ptr<RunningDialog> showConfigure(ScriptedLogic& logic, std::string& window, Points& points) {
        // Gives back the running dialog, or null if it did not open or its window never appeared.
        // The callers declare their logic first, so it outlives the dialog that calls into it. The
        // points are measured once, on the dialog's own thread, and hold only while the layout
        // stays the same.
        auto run = std::make_unique<RunningDialog>(dialogs, QV_DLG_CONFIGURE, logic);
        if (!run->opened()) return nullptr;
        window = display.waitForWindow(kConfigure);
        if (window.empty()) return nullptr;
        run->onDialogThread(dialogs, [&](PipeDialog& d) { points = clickPoints(d, QV_DLG_CONFIGURE); });
        return run;
    }

    VirtualDisplay display;
    PipeDialogSystem dialogs{program({kServer, "--serve"})};
};

// What the logic sets, the window shows and gives back; none of it counts
// as the user's doing.
TEST_F(PipeDialogsTest, EveryRequestReachesTheWindow) {
    const std::string tricky = "a \"quoted\" \\ text";
    std::map<std::string, std::string> read;
    ScriptedLogic logic;
    logic.onOpen = [&](PipeDialog& d) {
        d.addListEntry(1026, "DirectSound");
        d.addListEntry(1026, "SDL");
        d.setSelection(1026, 1);
        read["selection"] = std::to_string(d.selection(1026));
        // The list has two entries, so index 2 is one past the end. The selection then reads as -1
        // and does not stay at 1.
        d.setSelection(1026, 2);
        read["past the end"] = std::to_string(d.selection(1026));
        d.setText(1000, tricky);
        read["text"] = d.text(1000);
        d.setChecked(1008, true);
        read["checked"] = d.checked(1008) ? "1" : "0";
        d.setEnabled(1024, false);
        d.setReadOnly(1016, true);
        d.setVisible(QV_IDC_OK, false);
        d.setSpinRange(1015, -360, 360);
        d.setText(QV_IDC_DEFAULT, "Record");
        // A control the template does not have is answered, not fatal.
        read["unknown"] = d.text(4711) + std::to_string(d.selection(QV_IDC_BUFFER_SIZE));
    };
    std::string window;
    Points points;
    const auto shownDialog = showConfigure(logic, window, points);
    ASSERT_TRUE(shownDialog);
    RunningDialog& run = *shownDialog;
    std::map<int, Place> shown;
    run.onDialogThread(dialogs, [&](PipeDialog& d) {
        // describe() needs positions, so the ids are translated through the template that
        // showConfigure() opened.
        for (const int id : {1024, QV_IDC_OK, QV_IDC_DEFAULT, 1000, 1008}) shown[id] = describe(d, indexOf(101, id));
    });
    EXPECT_EQ(read["selection"], "1");
    EXPECT_EQ(read["past the end"], "-1");
    EXPECT_EQ(read["text"], tricky);
    EXPECT_EQ(read["checked"], "1");
    EXPECT_EQ(read["unknown"], "-1");
    EXPECT_FALSE(shown[1024].enabled);
    EXPECT_TRUE(shown[1008].enabled);
    EXPECT_FALSE(shown[QV_IDC_OK].visible);
    EXPECT_TRUE(shown[QV_IDC_DEFAULT].visible);
    EXPECT_EQ(shown[QV_IDC_DEFAULT].text, "Record");
    EXPECT_EQ(shown[1000].text, tricky);

    // The read-only edit takes no typing; its up-down still steps it, within
    // its range. The first action of the user's is the first command seen.
    ASSERT_TRUE(click(display, window, points, "1016"));
    ASSERT_TRUE(display.type(window, "7"));
    // Starts one step below the upper limit. The first click goes from 359 to 360, the second is
    // stopped at 360 and sends nothing, and the third goes back to 359.
    run.onDialogThread(dialogs, [&](PipeDialog& d) { d.setText(1016, "359"); });
    ASSERT_TRUE(click(display, window, points, "1015up"));
    ASSERT_TRUE(logic.waitFor({1016, Notification::EditChanged}));
    ASSERT_TRUE(click(display, window, points, "1015up"));
    ASSERT_TRUE(click(display, window, points, "1015down"));
    ASSERT_TRUE(waitUntil([&] { return logic.seen().size() >= 2; }));
    run.onDialogThread(dialogs, [&](PipeDialog& d) { read["stepped"] = d.text(1016); });
    EXPECT_EQ(read["stepped"], "359");
    // Exactly two commands prove several things at once: the calls in onOpen, the setText() above,
    // the typed 7 and the click at the limit all stayed silent.
    EXPECT_EQ(logic.seen(), (std::vector<Command>{{1016, Notification::EditChanged},
                                                  {1016, Notification::EditChanged}}));
    ASSERT_TRUE(display.key(window, "Escape"));
    ASSERT_TRUE(run.finish());
    EXPECT_EQ(run.result, QV_IDC_CANCEL);
}

// Every user action arrives as its control's id and notification; Escape,
// the close box and Enter as the commands Windows gives them.
TEST_F(PipeDialogsTest, EveryUserActionComesBackAsACommand) {
    ScriptedLogic logic;
    logic.onOpen = [](PipeDialog& d) {
        for (const char* label : {"Thread", "Timer", "SPUasync"}) d.addListEntry(1025, label);
        d.setSelection(1025, 0);
        d.setText(1000, "64");
        d.setSpinRange(1002, 1, 999);
    };
    // Returning true for each command, Cancel and OK included, keeps the dialog open through the
    // whole table. It has to be ended explicitly afterwards.
    logic.onCommand = [](DialogWindow&, int, Notification) { return true; };   // nothing ends it
    std::string window;
    Points points;
    const auto shown = showConfigure(logic, window, points);
    ASSERT_TRUE(shown);
    RunningDialog& run = *shown;

    // One user action and the command it must cause. The functions capture by reference and are
    // run later, in table order, and that order matters: the up-down steps the 42 that the typing
    // row leaves behind.
    struct Action {
        const char* what;
        std::function<bool()> act;
        Command expected;
    };
    const Action actions[] = {
        {"button", [&] { return click(display, window, points, "3"); }, {3, Notification::Clicked}},
        {"check box", [&] { return click(display, window, points, "1009"); }, {1009, Notification::Clicked}},
        {"typing", [&] { return click(display, window, points, "1000") && display.key(window, "ctrl+a") &&
                                display.type(window, "42"); },
         {1000, Notification::EditChanged}},
        {"up-down", [&] { return click(display, window, points, "1002up"); }, {1000, Notification::EditChanged}},
        {"list", [&] { return click(display, window, points, "1025") && display.key(window, "Down") &&
                              display.key(window, "Return"); },
         {1025, Notification::SelectionChanged}},
        {"Escape", [&] { return display.key(window, "Escape"); }, {QV_IDC_CANCEL, Notification::Clicked}},
        {"close box", [&] { return display.closeBox(window); }, {QV_IDC_CANCEL, Notification::Clicked}},
        {"Enter in an edit", [&] { return click(display, window, points, "1016") && display.key(window, "Return"); },
         {QV_IDC_OK, Notification::Clicked}},
        {"Enter on a button", [&] {
             // The click gives the button the focus; only Enter's command counts.
             const bool clicked = click(display, window, points, "1006") &&
                                  logic.waitFor({QV_IDC_DEFAULT, Notification::Clicked});
             logic.forget();
             return clicked && display.key(window, "Return");
         },
         {QV_IDC_DEFAULT, Notification::Clicked}},
    };
    for (const Action& action : actions) {
        // Drops the commands of earlier rows, since waitFor() could otherwise be satisfied by an
        // old one. Several rows expect the same command, for example Escape and the close box.
        logic.forget();
        ASSERT_TRUE(action.act()) << action.what;
        EXPECT_TRUE(logic.waitFor(action.expected)) << action.what;
    }
    std::map<std::string, std::string> read;
    run.onDialogThread(dialogs, [&](PipeDialog& d) {
        read["1009"] = d.checked(1009) ? "ticked" : "clear";
        read["1000"] = d.text(1000);
        read["1025"] = std::to_string(d.selection(1025));
        // Ends the dialog from its own thread after the last readings, because no key or click can
        // end it here.
        d.endDialog(QV_IDC_OK);
    });
    EXPECT_EQ(read["1009"], "ticked");
    // The final state confirms that the actions took effect in the window too: the box was ticked
    // once, 42 was stepped to 43, and Down moved the list from entry 0 to entry 1.
    EXPECT_EQ(read["1000"], "43");
    EXPECT_EQ(read["1025"], "1");
    ASSERT_TRUE(run.finish());
    EXPECT_EQ(run.result, QV_IDC_OK);
}

// A message box is modal to its dialog and answers with the button pressed;
// Escape gives Cancel, or OK where OK is all there is.
TEST_F(PipeDialogsTest, MessageBoxesAnswerWithTheButtonPressed) {
    ScriptedLogic logic;
    std::vector<int> answers;
    // messageBox() blocks inside the handler until the box is answered, so each answer is recorded
    // only after its box has closed. Cancel has to end the dialog here because returning true
    // marks it as handled.
    logic.onCommand = [&](DialogWindow& w, int id, Notification) {
        if (id == QV_IDC_REC_OPTION)
            answers.push_back(w.messageBox("The record might lack consistency.", "SPU Recording",
                                           MessageBoxKind::OkCancel));
        if (id == QV_IDC_DEFAULT)
            answers.push_back(w.messageBox("The dialog cannot handle the value.", "spuQuorvel",
                                           MessageBoxKind::Warning));
        if (id == QV_IDC_CANCEL) w.endDialog(QV_IDC_CANCEL);
        return true;
    };
    std::string window;
    Points points;
    const auto shown = showConfigure(logic, window, points);
    ASSERT_TRUE(shown);
    RunningDialog& run = *shown;

    // The button that raises the box, the caption to find it by, and the key that answers it. Only
    // the first box offers Cancel, so Escape gives Cancel in row two but OK in row three.
    const struct {
        const char* button;
        const char* caption;
        const char* keys;
    } rows[] = {{"3", "SPU Recording", "Return"}, {"3", "SPU Recording", "Escape"},
                {"1006", "spuQuorvel", "Escape"}, {"1006", "spuQuorvel", "Return"}};
    for (const auto& row : rows) {
        ASSERT_TRUE(click(display, window, points, row.button));
        const std::string box = display.waitForWindow(row.caption);
        ASSERT_FALSE(box.empty()) << row.caption;
        // Its owner takes no input meanwhile.
        ASSERT_TRUE(display.closeBox(window));
        ASSERT_TRUE(display.key(box, row.keys));
        EXPECT_TRUE(display.waitForNoWindow(row.caption)) << row.caption;
    }
    // Escape goes to the owner only after all four button commands were seen, so Cancel is certain
    // to come last.
    ASSERT_TRUE(waitUntil([&] { return logic.seen().size() == 4; }));
    ASSERT_TRUE(display.key(window, "Escape"));
    ASSERT_TRUE(run.finish());
    // Read only after finish(), when the dialog's handler can no longer append to it.
    EXPECT_EQ(answers, (std::vector<int>{kDialogOk, kDialogCancel, kDialogOk, kDialogOk}));
    EXPECT_EQ(logic.seen(), (std::vector<Command>{{3, Notification::Clicked},
                                                  {3, Notification::Clicked},
                                                  {1006, Notification::Clicked},
                                                  {1006, Notification::Clicked},
                                                  {QV_IDC_CANCEL, Notification::Clicked}}));
}

// A dialog run from a dialog is modal to it and ends on its own, or with its
// owner when a command from another thread ends the owner (as the host's
// SPUclose ends the realtime window).
TEST_F(PipeDialogsTest, NestedDialogsEndOnTheirOwnOrWithTheirOwner) {
    ScriptedLogic logic, nested;
    std::vector<int> nestedResults;
    logic.onCommand = [&](DialogWindow& w, int id, Notification) {
        // runModal() returns inside the owner's handler once the nested dialog ends, so there is
        // one result for each time it was opened.
        if (id == QV_IDC_REC_OPTION) nestedResults.push_back(w.runModal(QV_DLG_RECORDING_OPTION, nested));
        if (id == QV_IDC_CANCEL) w.endDialog(QV_IDC_CANCEL);
        return true;
    };
    std::string window;
    Points points;
    const auto shown = showConfigure(logic, window, points);
    ASSERT_TRUE(shown);
    RunningDialog& run = *shown;

    ASSERT_TRUE(click(display, window, points, "3"));
    std::string options = display.waitForWindow("Recording Option");
    ASSERT_FALSE(options.empty());
    ASSERT_TRUE(display.key(options, "Escape"));
    ASSERT_TRUE(display.waitForNoWindow("Recording Option"));
    // Escape ended only the nested dialog; its owner is still on screen and can open another.
    EXPECT_EQ(display.windows(kConfigure).size(), 1u);

    ASSERT_TRUE(click(display, window, points, "3"));
    ASSERT_FALSE(display.waitForWindow("Recording Option").empty());
    const DialogHandle owner = logic.handle;
    // Sent from the test's thread while the owner's handler is still inside runModal(). The owner
    // has to receive it even so, and the nested dialog has to end first so that the handler can
    // return.
    dialogs.sendCommand(owner, QV_IDC_CANCEL);
    ASSERT_TRUE(run.finish());
    EXPECT_EQ(run.result, QV_IDC_CANCEL);
    // The first Cancel comes from Escape in the nested window, the second from the owner's end,
    // which the nested dialog reports in the same way.
    EXPECT_EQ(nestedResults, (std::vector<int>{kDialogCancel, kDialogCancel}));
    EXPECT_TRUE(display.waitForNoWindow("Recording Option"));
    // Once it has closed, a command to it is dropped.
    dialogs.sendCommand(owner, QV_IDC_CANCEL);
}

// Each template's controls sit where Windows would put them: dialog units
// times the font's base units (x / 4, y / 8), a drop-down list as tall as
// its closed field, an up-down at its buddy's right end; no text clipped.
TEST_F(PipeDialogsTest, ControlsSitAtTheirTemplatePlaces) {
    // Multiplies before dividing and rounds halves up, as Windows' MulDiv does for values that are
    // not negative. For 7 units at a base of 6 it gives (7 * 6 + 2) / 4 = 11, where plain division
    // would give 10.
    const auto mulDiv = [](int value, int numerator, int denominator) {
        return (value * numerator + denominator / 2) / denominator;
    };
    for (const DialogTemplate& shape : kDialogTemplates) {
        SCOPED_TRACE(shape.caption);
        ScriptedLogic logic;
        RunningDialog run(dialogs, shape.id, logic);
        ASSERT_TRUE(run.opened());
        ASSERT_FALSE(display.waitForWindow(shape.caption).empty());
        std::vector<Place> places;
        int units[4] = {};
        // The first layout comes with the window's first frame.
        ASSERT_TRUE(waitUntil([&] {
            // Each attempt measures afresh on the dialog's thread, and places is cleared first so
            // that entries from an earlier attempt do not shift the indexes used below.
            run.onDialogThread(dialogs, [&](PipeDialog& d) {
                const auto layout = d.layout();
                for (int i = 0; i < 4; ++i) units[i] = layout ? *layout->number(static_cast<size_t>(i)) : 0;
                places.clear();
                for (size_t i = 0; i < shape.controls.size(); ++i) places.push_back(describe(d, static_cast<int>(i)));
            });
            // Sizes of 1 or less mean the window has not been laid out yet. The last control is
            // checked as well as the window, since both are compared below.
            return units[2] > 1 && places.back().width > 1;
        }));
        const int cx = units[0], cy = units[1];
        EXPECT_EQ(units[2], mulDiv(shape.width, cx, 4));
        EXPECT_EQ(units[3], mulDiv(shape.height, cy, 8));
        for (size_t i = 0; i < shape.controls.size(); ++i) {
            const ControlTemplate& c = shape.controls[i];
            const Place& p = places[i];
            SCOPED_TRACE(std::string("control ") + std::to_string(i) + " \"" + c.text + "\"");
            EXPECT_EQ(p.id, c.id);
            int x = mulDiv(c.x, cx, 4), width = mulDiv(c.width, cx, 4);
            // A drop-down list's template height covers its opened list, so the closed field is
            // checked against a fixed 13 units instead.
            const int height = mulDiv(c.kind == ControlKind::DropDownList ? 13 : c.height, cy, 8);
            if (c.kind == ControlKind::UpDown) {
                // An up-down directly follows its buddy in the template and takes its width out of
                // the buddy's right end. At a base of 8, a buddy at 10 with width 40 spans pixels
                // 20 to 100; an up-down 10 units wide then starts at 80 and leaves the buddy 60
                // wide.
                const ControlTemplate& buddy = shape.controls[i - 1];
                x = mulDiv(buddy.x, cx, 4) + mulDiv(buddy.width, cx, 4) - width;
                EXPECT_EQ(places[i - 1].width, mulDiv(buddy.width, cx, 4) - width);
            } else if (i + 1 < shape.controls.size() && shape.controls[i + 1].kind == ControlKind::UpDown) {
                // Takes the measured width as expected, which makes the comparison below pass for
                // the buddy. Its real check is made in the next round, when the up-down is
                // reached.
                width = places[i].width;   // checked with its up-down
            }
            EXPECT_EQ(p.x, x);
            EXPECT_EQ(p.y, mulDiv(c.y, cy, 8));
            EXPECT_EQ(p.width, width);
            EXPECT_EQ(p.height, height);
            EXPECT_FALSE(p.clipped);
            // These three kinds show a value or arrows and not the caption from the template, so
            // their text is not compared.
            if (c.kind != ControlKind::Edit && c.kind != ControlKind::UpDown && c.kind != ControlKind::DropDownList) {
                EXPECT_EQ(p.text, c.text);
            }
        }
        run.onDialogThread(dialogs, [](PipeDialog& d) { d.endDialog(QV_IDC_CANCEL); });
        ASSERT_TRUE(run.finish());
        EXPECT_TRUE(display.waitForNoWindow(shape.caption));
    }
}

// A process that dies or stops answering ends the dialog with -1 at once or
// after the limit, says why in one line, and is gone afterwards.
TEST_F(PipeDialogsTest, ADeadOrSilentProcessEndsTheDialog) {
    // A killed process closes its end of the socket and is noticed at once. A stopped one keeps
    // the socket open and just says nothing, so only a time limit can uncover it: 200 ms idle plus
    // 300 ms for the answer make the 500 ms in the message.
    const struct {
        int signal;
        const char* reason;
    } rows[] = {{SIGKILL, "spuQuorvel-config was killed by signal Killed"},
                {SIGSTOP, "spuQuorvel-config did not answer a wait within 500 ms"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reason);
        DialogLimits limits;
        limits.answer = std::chrono::milliseconds(300);
        limits.idle = std::chrono::milliseconds(200);
        PipeDialogSystem quick(program({kServer, "--serve"}), limits);
        ScriptedLogic logic;
        testing::internal::CaptureStderr();
        {
            // The inner scope destroys the dialog before the captured output is collected, so the
            // closing line is complete by then.
            RunningDialog run(quick, QV_DLG_ABOUT, logic);
            ASSERT_TRUE(run.opened());
            ASSERT_FALSE(display.waitForWindow("About Quorvel SPU Plugin").empty());
            const auto start = std::chrono::steady_clock::now();
            kill(logic.pid, row.signal);
            ASSERT_TRUE(run.finish(5s));
            EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
            EXPECT_EQ(run.result, -1);
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("SPU: \"About Quorvel SPU Plugin\" closed: " + std::string(row.reason) + ".\n"),
                  std::string::npos)
            << said;
        // This matters most for the stopped process, which cannot close its own window. It acts on
        // SIGTERM only once it is continued, whereas SIGKILL ends it while stopped.
        EXPECT_TRUE(display.waitForNoWindow("About Quorvel SPU Plugin"));
    }
}

// Programs that do not speak the protocol never show a dialog; the one line
// says what went wrong.
TEST(PipeDialogsFailing, AProgramThatDoesNotSpeakTheProtocolShowsNothing) {
    // The reasons are matched as parts of the line. The hello row stops after "hello 1 ", so the
    // rest of that request may change without touching this test. The event row sends a
    // well-formed line, which still counts as garbled because it does not answer the request.
    const struct {
        const char* mode;
        const char* reason;
    } rows[] = {
        {"garbled", "fake_dialog_server answered the request \"open 1 106 0\" with the garbled line \"ok \"unterminated\""},
        {"garbled-hello", "fake_dialog_server answered the request \"hello 1 "},
        {"other-version", "spuQuorvel-config 0.0.1 does not speak to this plug-in"},
        {"event-answer", "with the garbled line \"event 1 1 clicked\""},
        {"silent", "fake_dialog_server did not answer the request \"open 1 106 0\" within 300 ms"},
        {"exit", "fake_dialog_server exited with status 3"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        DialogLimits limits;
        limits.answer = std::chrono::milliseconds(300);
        // No display is needed, as each of these programs fails before a window could appear. The
        // short answer limit keeps the silent row quick.
        PipeDialogSystem failing(program({QUORVEL_FAKE_SERVER_PATH, "--serve", row.mode}), limits);
        ScriptedLogic logic;
        testing::internal::CaptureStderr();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(failing.runModal(QV_DLG_ABOUT, logic, DialogSystem::Owner::ActiveWindow), -1);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
        const std::string said = testing::internal::GetCapturedStderr();
        // rfind() with position 0 tests for a prefix. "cannot show" marks a failure before the
        // dialog opened, whereas one that was already open is reported as "closed".
        EXPECT_EQ(said.rfind("SPU: cannot show \"About Quorvel SPU Plugin\": ", 0), 0u) << said;
        EXPECT_NE(said.find(row.reason), std::string::npos) << said;
        EXPECT_FALSE(logic.ready);
        // Checked without waiting, so runModal() must have ended and reaped the program by the
        // time it returns.
        EXPECT_TRUE(childProcesses("fake_dialog_server").empty());
    }
}

// The program gets the socket as standard input and output, the host's
// standard error, and nothing else of the host's, even what the host left
// open for its children.
TEST(PipeDialogsFailing, TheProgramGetsTheSocketAndStandardErrorOnly) {
    // Opened without O_CLOEXEC, so a plain fork and exec would pass it on to the program. It has
    // to be 3 or higher, because a lower number would be hidden among the standard descriptors;
    // the check also catches a failed open.
    const int inheritable = open("/dev/null", O_RDONLY);
    ASSERT_GE(inheritable, 3);
    PipeDialogSystem dialogs(program({QUORVEL_FAKE_SERVER_PATH, "--serve", "descriptors"}));
    ScriptedLogic logic;
    testing::internal::CaptureStderr();
    EXPECT_EQ(dialogs.runModal(QV_DLG_ABOUT, logic, DialogSystem::Owner::None), -1);
    const std::string said = testing::internal::GetCapturedStderr();
    close(inheritable);
    // The program reports its open descriptors as an error, which arrives here as the reason for
    // the failure. The one it uses to read the listing is left out, so a leaked descriptor would
    // show up as a further number after 2.
    EXPECT_NE(said.find(": descriptors 0 1 2, one socket.\n"), std::string::npos) << said;
}

} // namespace
} // namespace quorvel::test
