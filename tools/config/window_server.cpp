// The dialogs' windows in GTK 3: each template's controls at their places,
// the plug-in's requests carried out one at a time, and what the user does
// sent back as events, the way the Windows dialog manager sends commands.
#include "window_server.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/dialog_protocol.h"
#include "settings/dialog_templates.h"

namespace quorvel::config {

namespace {

namespace proto = dialog_protocol;

// The dialogs' font: the desktop's sans-serif face at the size whose base
// units (7 x 13 pixels at 96 dots per inch with DejaVu Sans) match those the
// templates were drawn for, so every text fits its place; and controls
// without GTK's generous padding, so they fit theirs.
constexpr const char* kFont = "Sans 8";
constexpr const char* kStyle = R"css(
window.quorvel button { padding: 0 4px; min-height: 0; min-width: 0; }
window.quorvel button.quorvel-arrow { padding: 0; border-radius: 0; }
window.quorvel combobox button { padding: 0 2px 0 4px; min-height: 0; }
window.quorvel combobox arrow { min-width: 12px; min-height: 12px; }
window.quorvel entry { padding: 0 3px; min-height: 0; }
window.quorvel entry.read-only { background-color: @theme_bg_color; }
window.quorvel checkbutton { padding: 0; }
window.quorvel checkbutton check { margin: 0 4px 0 0; min-width: 12px; min-height: 12px; }
window.quorvel frame > border { border-radius: 0; }
)css";

// A drop-down list's place includes the list it opens; the closed field is
// as tall as an edit.
constexpr int kClosedListHeight = 13;

// The names go out in describe's answers and in controlRequest's error texts. There is no default
// label, so a compiler that checks switches over enums can point out a kind that was added without
// a name; a value outside the enum gives "?".
const char* kindName(ControlKind kind) {
    switch (kind) {
    case ControlKind::GroupBox: return "GroupBox";
    case ControlKind::Static: return "Static";
    case ControlKind::StaticRight: return "StaticRight";
    case ControlKind::StaticCentred: return "StaticCentred";
    case ControlKind::Banner: return "Banner";
    case ControlKind::Edit: return "Edit";
    case ControlKind::UpDown: return "UpDown";
    case ControlKind::DropDownList: return "DropDownList";
    case ControlKind::CheckBox: return "CheckBox";
    case ControlKind::PushButton: return "PushButton";
    case ControlKind::DefPushButton: return "DefPushButton";
    }
    return "?";
}

bool isPushButton(ControlKind kind) { return kind == ControlKind::PushButton || kind == ControlKind::DefPushButton; }

// Windows' MulDiv: the product over the divisor, rounded half away from zero.
int mulDiv(int value, int numerator, int denominator) {
    // The product is formed in 64 bits so that two large ints cannot overflow it. Half the divisor
    // is added before the division and the sign put back afterwards: 50 * 7 / 4 is 87.5 and gives
    // (350 + 2) / 4 = 88, and -50 gives -88. The divisor must be positive.
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : -((-product + half) / denominator));
}

struct Dialog;

// One control of an open dialog. GTK's signal handlers keep its address as their data, and an edit
// and its up-down point at each other, so a Control must not move or be freed before its window is
// destroyed.
struct Control {
    // Not owned: it points into the dialog's template, which has to stay in place as long as the
    // dialog is open.
    const ControlTemplate* place = nullptr;
    Dialog* dialog = nullptr;
    GtkWidget* widget = nullptr;   // what sits in the dialog's layout
    GtkWidget* label = nullptr;    // the label that shows its text, if any
    Control* upDown = nullptr;     // an edit's up-down
    Control* buddy = nullptr;      // an up-down's edit
    // The range and position matter to up-downs only. The range stays 0 to 100 until a range
    // request sets another, and low may be greater than high, which turns the arrows' direction
    // round (see step).
    int low = 0;
    int high = 100;
    int position = 0;
};

// A template's dialog or a message box. A message box has no shape, layout or controls, only its
// window and okCancel, so looking for one of its controls by id or index finds nothing.
struct Dialog {
    int number = 0;
    int owner = 0;
    const DialogTemplate* shape = nullptr;   // none: a message box
    bool okCancel = false;
    GtkWidget* window = nullptr;
    GtkWidget* layout = nullptr;
    // Held by pointer so that growing the vector leaves each Control at its address. They stand in
    // the template's order, which is also the index describe takes.
    std::vector<std::unique_ptr<Control>> controls;
    // Raised by open and showMessage when they give this window a child, and lowered by end. The
    // three have to stay in balance: while the count is above zero post drops whatever comes from
    // this window.
    int modalChildren = 0;   // open windows modal to this one: it takes no input

    Control* control(int id) {
        // Controls without an id of their own share QV_IDC_NONE, so that id never finds one; such
        // controls can be reached only by index, through describe.
        for (auto& c : controls)
            if (c->place->id == id && id != QV_IDC_NONE) return c.get();
        return nullptr;
    }
};

// Everything runs on GTK's main loop in one thread: run watches the request descriptor, and signal
// handlers and the wait timer come in between. Each complete request line gets one answer, in the
// order of the requests; only a wait may get its answer later, from an event, the timer or the
// next request.
class Server {
public:
    Server(int requests, int answers) : requests_(requests), answers_(answers) {}

    bool greet(int& argc, char**& argv);
    int run();

    // What the user did, for the plug-in's next wait.
    void post(Dialog& dialog, int id, const char* notification);
    void step(Control& upDown, int delta);
    void answerBox(Dialog& box, int answer);
    bool onKey(Dialog& dialog, const GdkEventKey& key);

private:
    bool readRequests();
    void carryOut(const std::string& line);
    std::string reply(const proto::Message& request);
    void answer(const std::string& line);
    void finishWait(const std::string& line);
    static gboolean waitOver(gpointer);

    std::string open(int number, int templateId, int owner);
    std::string showMessage(int number, int owner, const std::string& kind, const std::string& text,
                            const std::string& caption);
    void end(int number);
    void build(Dialog& dialog);
    GtkWidget* makeControl(Control& control);
    std::string describe(Dialog& dialog, int index);
    std::string controlRequest(const proto::Message& request, Control& control);
    // Dialog units to pixels, a quarter of the base width across and an eighth of the base height
    // down. With base units 7 x 13, 50 units across are 88 pixels and 13 units down are 169 / 8,
    // rounded to 21. measureUnits must have run first.
    int px(int units, bool vertical) const { return mulDiv(units, vertical ? unitY_ : unitX_, vertical ? 8 : 4); }
    Dialog* find(int number) {
        const auto found = dialogs_.find(number);
        return found == dialogs_.end() ? nullptr : found->second.get();
    }
    void measureUnits();

    int requests_;
    int answers_;
    // Bytes read but not yet carried out; between reads it holds at most the beginning of a line.
    std::string input_;
    // Keyed by the number the plug-in chose for the window. The pointers keep each Dialog at its
    // address, which its signal handlers hold.
    std::map<int, std::unique_ptr<Dialog>> dialogs_;
    // Events already composed as lines, oldest first, for waits still to come. Being plain text
    // they outlast the window they came from.
    std::deque<std::string> events_;
    guint waitTimer_ = 0;
    // True from a wait that found no event until finishWait answers it. A wait is left pending
    // only when events_ is empty, and post relies on that.
    bool waiting_ = false;
    int carryingOut_ = 0;   // the plug-in's own changes are no user action
    int unitX_ = 0;
    int unitY_ = 0;
};

// The signal handlers and main loop callbacks get a Control, a Dialog or nothing as their data, so
// they reach the one server through this pointer. serveWindows sets it before the main loop
// starts.
Server* server = nullptr;

// Reads one byte at a time so that nothing after the newline is taken from the descriptor:
// readRequests later reads the same descriptor into its own buffer and would never see bytes
// swallowed here. False at the end of input, on an error, or when the line grows beyond the limit.
bool readLine(int fd, std::string& line) {
    line.clear();
    char c = 0;
    while (line.size() <= proto::kMaxLineLength) {
        const ssize_t got = read(fd, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        if (c == '\n') return true;
        line += c;
    }
    return false;
}

bool Server::greet(int& argc, char**& argv) {
    std::string line;
    if (!readLine(requests_, line)) return false;
    // The first line has to be a hello with the same protocol version and the same build text.
    // This comes before GTK starts, so a mismatch is reported even where there is no display.
    const auto hello = proto::parse(line);
    if (!hello || !hello->is("hello", 2) || hello->number(0) != proto::kVersion ||
        hello->text(1) != std::string(proto::kBuildVersion)) {
        answer(proto::compose("error", proto::Quoted{std::string(proto::kProgramName) + " " +
                                                     proto::kBuildVersion + " does not speak to this plug-in (" +
                                                     line + ")"}));
        return false;
    }
    // gtk_init would end the process when no display opens; gtk_init_check returns instead, so the
    // plug-in still gets a reason. With DISPLAY set to ":1" it reads "GTK cannot open the display
    // :1"; the Wayland name is used only when DISPLAY is unset or empty.
    if (!gtk_init_check(&argc, &argv)) {
        const char* display = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        std::string where = display && *display ? std::string("the display ") + display
                                                : std::string("the Wayland display ") + (wayland ? wayland : "");
        answer(proto::compose("error", proto::Quoted{"GTK cannot open " + where}));
        return false;
    }
    // The font has to be set before measureUnits, which measures with it. In the decoration layout
    // the colon parts the left side from the right, so title bars GTK draws get a close button at
    // the right and nothing else.
    g_object_set(gtk_settings_get_default(), "gtk-font-name", kFont, "gtk-decoration-layout", ":close", nullptr);
    GtkCssProvider* style = gtk_css_provider_new();
    gtk_css_provider_load_from_data(style, kStyle, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(style),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen keeps its own reference to the provider, so the rules stay in force after this
    // one is given up.
    g_object_unref(style);
    measureUnits();
    answer("ready");
    return true;
}

// Dialog base units as Windows takes them from the dialog's font: the average
// width of the 52 letters, and the font's height.
void Server::measureUnits() {
    GtkWidget* probe = gtk_label_new(nullptr);
    // A new widget has a floating reference; sinking it makes it ours, so that the unref at the
    // end frees the label, which is never put in a window.
    g_object_ref_sink(probe);
    PangoLayout* letters =
        gtk_widget_create_pango_layout(probe, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    int width = 0, height = 0;
    pango_layout_get_pixel_size(letters, &width, &height);
    PangoContext* context = gtk_widget_get_pango_context(probe);
    PangoFontMetrics* metrics =
        pango_context_get_metrics(context, pango_context_get_font_description(context), nullptr);
    // Dividing the width of 52 letters by 26 gives twice the average, and adding one before
    // halving rounds it. 364 pixels give 14, then 15 / 2 = 7; 390 give 15, then 16 / 2 = 8.
    unitX_ = (width / 26 + 1) / 2;
    // Font metrics come in Pango units, 1024 to the pixel; ascent and descent are added first and
    // rounded once.
    unitY_ = PANGO_PIXELS(pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics));
    pango_font_metrics_unref(metrics);
    g_object_unref(letters);
    g_object_unref(probe);
}

int Server::run() {
    // The hang-up and error conditions wake the loop as well, so that a closed descriptor leads to
    // a read that returns nothing, and with it to the end of the main loop.
    g_unix_fd_add(requests_, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                  [](int, GIOCondition, gpointer) -> gboolean {
                      if (server->readRequests()) return G_SOURCE_CONTINUE;
                      gtk_main_quit();
                      return G_SOURCE_REMOVE;
                  },
                  nullptr);
    // Returns once readRequests has reported the other end closed. Each pass of the loop below
    // then ends one window together with those it owns, so the map shrinks every time until it is
    // empty.
    gtk_main();
    while (!dialogs_.empty()) end(dialogs_.begin()->first);
    return 0;
}

// False once the plug-in has closed its end: the dialogs are over.
bool Server::readRequests() {
    char chunk[4096];
    const ssize_t got = read(requests_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) return true;
    if (got <= 0) return false;
    input_.append(chunk, static_cast<std::size_t>(got));
    // One read may bring several lines or part of one: from "abc" newline "de" the line "abc" is
    // carried out and "de" waits for the next read. The line is taken out of the buffer before it
    // is carried out.
    for (auto end = input_.find('\n'); end != std::string::npos; end = input_.find('\n')) {
        const std::string line = input_.substr(0, end);
        input_.erase(0, end + 1);
        carryOut(line);
    }
    if (input_.size() > proto::kMaxLineLength) {
        input_.clear();
        answer(proto::compose("error", proto::Quoted{"request too long"}));
    }
    return true;
}

void Server::answer(const std::string& line) {
    const std::string data = line + '\n';
    std::size_t done = 0;
    // A write may take fewer bytes than it was given, so the loop goes on from where it stopped.
    // An interrupted write is tried again.
    while (done < data.size()) {
        const ssize_t put = write(answers_, data.data() + done, data.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) std::exit(1);   // the plug-in is gone
        done += static_cast<std::size_t>(put);
    }
}

// The one way a pending wait ends, whether by an event, the timer or a new request. Removing the
// timer here keeps it from sending a second answer for the same wait.
void Server::finishWait(const std::string& line) {
    waiting_ = false;
    if (waitTimer_) g_source_remove(waitTimer_);
    waitTimer_ = 0;
    answer(line);
}

gboolean Server::waitOver(gpointer) {
    // Returning G_SOURCE_REMOVE already takes this timer out of the main loop, so its id is
    // cleared first and finishWait does not try to remove it as well.
    server->waitTimer_ = 0;
    server->finishWait("idle");
    return G_SOURCE_REMOVE;
}

void Server::post(Dialog& dialog, int id, const char* notification) {
    // Setting a text, a check or a selection raises the same GTK signals as the user's own action.
    // While a request is being carried out those signals end here, and so does whatever comes from
    // a window with a modal child open.
    if (carryingOut_ > 0 || dialog.modalChildren > 0) return;
    events_.push_back(proto::compose("event", dialog.number, id, notification));
    if (waiting_) {
        // A pending wait means the queue was empty, so the front is the event just added. It is
        // popped only after the call because finishWait takes it by reference.
        finishWait(events_.front());
        events_.pop_front();
    }
}

void Server::carryOut(const std::string& line) {
    // A request ends the wait the plug-in left pending.
    if (waiting_) finishWait("idle");
    const auto request = proto::parse(line);
    if (!request) {
        answer(proto::compose("error", proto::Quoted{"garbled request"}));
        return;
    }
    // From here until the count goes down again, post ignores the signals that the request itself
    // sets off.
    ++carryingOut_;
    const std::string result = reply(*request);
    --carryingOut_;
    if (!result.empty()) answer(result);
}

std::string noWindow(int number) {
    return proto::compose("error", proto::Quoted{"no window " + std::to_string(number)});
}

// Composes the answer to one request; an empty string means that the answer comes later, which
// happens only for a wait. Requests that need no open window are handled first, then those for a
// window, and what is left must name a control.
std::string Server::reply(const proto::Message& request) {
    const auto number = request.number(0);
    if (request.is("wait", 1) && number && *number >= 0) {
        // A queued event answers at once, one to each wait, in the order they happened. Only with
        // an empty queue does the wait stay pending, for the given number of milliseconds at the
        // longest.
        if (!events_.empty()) {
            const std::string event = events_.front();
            events_.pop_front();
            return event;
        }
        waiting_ = true;
        waitTimer_ = g_timeout_add(static_cast<guint>(*number), &Server::waitOver, nullptr);
        return {};
    }
    if (request.is("open", 3) && number && request.number(1) && request.number(2))
        return open(*number, *request.number(1), *request.number(2));
    if (request.is("message", 5) && number && request.number(1) && request.text(3) && request.text(4))
        return showMessage(*number, *request.number(1), request.fields[2].text, *request.text(3),
                           *request.text(4));
    if (request.is("end", 1) && number) {
        // Ending a window that is not open is no error: end does nothing and the answer is still
        // "ok".
        end(*number);
        return "ok";
    }
    if (!number || request.fields.empty()) return proto::compose("error", proto::Quoted{"unknown request"});
    Dialog* dialog = find(*number);
    if (!dialog) return noWindow(*number);
    if (request.is("show", 1)) {
        // Not gtk_widget_show_all, which would also bring back the controls that a visible request
        // has hidden before the dialog appears.
        gtk_widget_show(dialog->window);
        return "ok";
    }
    if (request.is("layout", 1)) {
        // The answer gives the base units, the size of the layout, and where its corner lies
        // within the window. The last two numbers are not zero when GTK draws the title bar inside
        // the window, and describe's places count from that corner.
        GtkAllocation area{};
        gtk_widget_get_allocation(dialog->layout, &area);
        int x = 0, y = 0;
        gtk_widget_translate_coordinates(dialog->layout, dialog->window, 0, 0, &x, &y);
        return proto::compose("layout", unitX_, unitY_, area.width, area.height, x, y);
    }
    if (request.is("describe", 2) && request.number(1)) return describe(*dialog, *request.number(1));
    const auto id = request.number(1);
    Control* control = id ? dialog->control(*id) : nullptr;
    if (!control)
        return proto::compose("error", proto::Quoted{"window " + std::to_string(*number) + " has no control " +
                                                     (request.fields.size() > 1 ? request.fields[1].text : "")});
    return controlRequest(request, *control);
}

std::string Server::controlRequest(const proto::Message& request, Control& control) {
    const ControlKind kind = control.place->kind;
    const auto value = request.number(2);
    const std::string wrongKind = proto::compose(
        "error", proto::Quoted{request.word + " does not apply to a " + kindName(kind)});
    if (request.is("text", 2)) {
        if (kind == ControlKind::Edit) return proto::compose("text", proto::Quoted{gtk_entry_get_text(GTK_ENTRY(control.widget))});
        if (control.label) return proto::compose("text", proto::Quoted{gtk_label_get_text(GTK_LABEL(control.label))});
        return proto::compose("text", proto::Quoted{""});
    }
    if (request.is("settext", 3) && request.text(2)) {
        const std::string text = *request.text(2);
        // An edit and a group box keep their text in their own widgets. Statics, banners, buttons
        // and check boxes have it in the label that makeControl stored, and drop-down lists and
        // up-downs have none, so they are refused.
        if (kind == ControlKind::Edit) {
            gtk_entry_set_text(GTK_ENTRY(control.widget), text.c_str());
        } else if (kind == ControlKind::GroupBox) {
            gtk_frame_set_label(GTK_FRAME(control.widget), text.c_str());
        } else if (control.label) {
            gtk_label_set_text(GTK_LABEL(control.label), text.c_str());
        } else {
            return wrongKind;
        }
        return "ok";
    }
    if (request.is("additem", 3) && request.text(2)) {
        if (kind != ControlKind::DropDownList) return wrongKind;
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(control.widget), request.text(2)->c_str());
        return "ok";
    }
    if (request.is("selection", 2)) {
        if (kind != ControlKind::DropDownList) return wrongKind;
        return proto::compose("value", gtk_combo_box_get_active(GTK_COMBO_BOX(control.widget)));
    }
    if (request.is("select", 3) && value) {
        if (kind != ControlKind::DropDownList) return wrongKind;
        GtkTreeModel* entries = gtk_combo_box_get_model(GTK_COMBO_BOX(control.widget));
        const int count = gtk_tree_model_iter_n_children(entries, nullptr);
        // An index outside the list clears the selection: with 3 entries 0 to 2 select one, while
        // 3 or -1 leave none selected.
        gtk_combo_box_set_active(GTK_COMBO_BOX(control.widget), *value >= 0 && *value < count ? *value : -1);
        return "ok";
    }
    if (request.is("checked", 2)) {
        if (kind != ControlKind::CheckBox) return wrongKind;
        return proto::compose("value", gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(control.widget)) ? 1 : 0);
    }
    if (request.is("check", 3) && value) {
        if (kind != ControlKind::CheckBox) return wrongKind;
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(control.widget), *value != 0);
        return "ok";
    }
    if (request.is("enable", 3) && value) {
        gtk_widget_set_sensitive(control.widget, *value != 0);
        return "ok";
    }
    if (request.is("readonly", 3) && value) {
        if (kind != ControlKind::Edit) return wrongKind;
        gtk_editable_set_editable(GTK_EDITABLE(control.widget), *value == 0);
        return "ok";
    }
    if (request.is("visible", 3) && value) {
        gtk_widget_set_visible(control.widget, *value != 0);
        return "ok";
    }
    if (request.is("range", 4) && value && request.number(3)) {
        if (kind != ControlKind::UpDown) return wrongKind;
        // Only the range is stored. The position and the number in the edit stay as they are, even
        // outside the new range, until the next step brings them into it.
        control.low = *value;
        control.high = *request.number(3);
        return "ok";
    }
    return proto::compose("error", proto::Quoted{"unknown request " + request.word});
}

std::string Server::describe(Dialog& dialog, int index) {
    if (index < 0 || index >= static_cast<int>(dialog.controls.size()))
        return proto::compose("error", proto::Quoted{"no control at " + std::to_string(index)});
    Control& control = *dialog.controls[static_cast<std::size_t>(index)];
    GtkAllocation area{};
    gtk_widget_get_allocation(control.widget, &area);
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(control.widget, dialog.layout, 0, 0, &x, &y);
    std::string text;
    bool clipped = false;
    if (control.place->kind == ControlKind::Edit) {
        text = gtk_entry_get_text(GTK_ENTRY(control.widget));
    } else if (control.label) {
        text = gtk_label_get_text(GTK_LABEL(control.label));
        // The label's text is always given whole, even when the screen shows it cut short with an
        // ellipsis. This flag tells whether it was cut, that is, whether the text is too wide for
        // its place.
        clipped = pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(control.label)));
    } else if (control.place->kind == ControlKind::GroupBox) {
        const char* label = gtk_frame_get_label(GTK_FRAME(control.widget));
        text = label ? label : "";
    }
    return proto::compose("control", control.place->id, kindName(control.place->kind), x, y, area.width,
                          area.height, gtk_widget_is_sensitive(control.widget) ? 1 : 0,
                          gtk_widget_get_visible(control.widget) ? 1 : 0, clipped ? 1 : 0, proto::Quoted{text});
}

// Which command Enter gives: a push button that has the focus, else the
// dialog's default button, else OK.
int enterCommand(Dialog& dialog) {
    // The focus may lie on a widget inside the button, so ancestors count too. With the focus on a
    // check box or an edit no button matches, and the dialog's default button gives the command.
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dialog.window));
    int fallback = QV_IDC_OK;
    for (auto& control : dialog.controls) {
        if (!isPushButton(control->place->kind)) continue;
        if (focus && (focus == control->widget || gtk_widget_is_ancestor(focus, control->widget)))
            return control->place->id;
        if (control->place->kind == ControlKind::DefPushButton) fallback = control->place->id;
    }
    return fallback;
}

// Runs before GTK's own handling of the key, and true keeps GTK from handling it too. Enter on a
// focused button therefore sends one command, from here, and GTK does not click the button as
// well. All other keys, such as Tab and Space, go on to GTK.
bool Server::onKey(Dialog& dialog, const GdkEventKey& key) {
    switch (key.keyval) {
    case GDK_KEY_Escape: post(dialog, QV_IDC_CANCEL, proto::kClicked); return true;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter: post(dialog, enterCommand(dialog), proto::kClicked); return true;
    case GDK_KEY_Up:
    case GDK_KEY_Down: {
        // An edit with an up-down steps it with the arrow keys.
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dialog.window));
        for (auto& control : dialog.controls) {
            if (control->widget != focus || !control->upDown) continue;
            step(*control->upDown, key.keyval == GDK_KEY_Up ? 1 : -1);
            return true;
        }
        return false;
    }
    default: return false;
    }
}

// An up-down moves its edit's number one step within its range, the way
// Windows' up-down takes a number the user typed as its position.
void Server::step(Control& upDown, int delta) {
    if (!upDown.buddy) return;
    GtkEntry* edit = GTK_ENTRY(upDown.buddy->widget);
    char* end = nullptr;
    const char* text = gtk_entry_get_text(edit);
    const long typed = std::strtol(text, &end, 10);
    // A number counts only if it is the whole text. With "12" the step starts from 12; with an
    // empty text or "12a" it starts from the last position.
    if (end != text && *end == '\0') upDown.position = static_cast<int>(typed);
    const int low = std::min(upDown.low, upDown.high), high = std::max(upDown.low, upDown.high);
    // With low above high, up moves towards the smaller numbers: from 100 to 0 at position 40, a
    // step of 1 gives 39. A typed number beyond the range is pulled in: 250 in a range of 0 to 100
    // gives 251, clamped to 100.
    const int next = std::clamp(upDown.position + (upDown.low <= upDown.high ? delta : -delta), low, high);
    upDown.position = next;
    const std::string shown = std::to_string(next);
    // The edit is written only when its text changes, so a step at the end of the range sends
    // nothing. When the user's step does change it, the edit's "changed" signal tells the plug-in,
    // as if the number had been typed.
    if (shown != text) gtk_entry_set_text(edit, shown.c_str());
}

// Draws a filled triangle, pointing up when the data pointer is not null. In an area 20 wide and
// 10 high half is 5, so the base runs from x 5 to 15 at y 7.5 and the tip is at y 2.5. The colour
// comes from the widget's style and state, so a disabled arrow follows the theme.
gboolean drawArrow(GtkWidget* area, cairo_t* cr, gpointer up) {
    const int width = gtk_widget_get_allocated_width(area), height = gtk_widget_get_allocated_height(area);
    GdkRGBA colour{};
    gtk_style_context_get_color(gtk_widget_get_style_context(area), gtk_widget_get_state_flags(area), &colour);
    gdk_cairo_set_source_rgba(cr, &colour);
    const double half = std::min(width, height * 2) / 4.0, cx = width / 2.0, cy = height / 2.0;
    const double tip = up ? cy - half / 2 : cy + half / 2, base = up ? cy + half / 2 : cy - half / 2;
    cairo_move_to(cr, cx - half, base);
    cairo_line_to(cr, cx + half, base);
    cairo_line_to(cr, cx, tip);
    cairo_close_path(cr);
    cairo_fill(cr);
    return TRUE;
}

void stepUp(GtkButton*, gpointer upDown) { server->step(*static_cast<Control*>(upDown), 1); }
void stepDown(GtkButton*, gpointer upDown) { server->step(*static_cast<Control*>(upDown), -1); }

GtkWidget* arrowButton(Control& upDown, bool up) {
    GtkWidget* button = gtk_button_new();
    gtk_style_context_add_class(gtk_widget_get_style_context(button), "quorvel-arrow");
    // A click on an arrow leaves the focus in the edit, so the arrow keys go on working there.
    gtk_widget_set_can_focus(button, FALSE);
    GtkWidget* arrow = gtk_drawing_area_new();
    g_signal_connect(arrow, "draw", G_CALLBACK(drawArrow), up ? GINT_TO_POINTER(1) : nullptr);
    gtk_container_add(GTK_CONTAINER(button), arrow);
    g_signal_connect(button, "clicked", G_CALLBACK(up ? stepUp : stepDown), &upDown);
    return button;
}

void postFrom(Control& control, const char* notification) {
    server->post(*control.dialog, control.place->id, notification);
}

// A label that never grows its control past the template's place.
GtkWidget* fitted(GtkWidget* label, float xalign) {
    gtk_label_set_xalign(GTK_LABEL(label), xalign);
    gtk_label_set_yalign(GTK_LABEL(label), 0);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    return label;
}

// A button or check box: its label fitted, its click a command.
GtkWidget* clickable(GtkWidget* button, Control& control, float xalign, const char* signal) {
    // GTK puts a button's text in a label that is its only child; storing it lets the text and
    // settext requests and describe work on buttons as they do on statics.
    control.label = fitted(gtk_bin_get_child(GTK_BIN(button)), xalign);
    gtk_label_set_yalign(GTK_LABEL(control.label), 0.5f);
    // The plus turns the lambda into a plain function pointer, which the G_CALLBACK cast needs. A
    // check box also raises "toggled" when a check request sets it, and post drops that one.
    g_signal_connect(button, signal, G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         postFrom(*static_cast<Control*>(data), proto::kClicked);
                     }),
                     &control);
    return button;
}

// Makes the widget for one control and connects its signals, with the Control's address as their
// data. Size and position are left to build. Where a GtkLabel shows the text it is stored in
// control.label, which other methods test instead of the kind.
GtkWidget* Server::makeControl(Control& control) {
    const ControlTemplate& place = *control.place;
    switch (place.kind) {
    case ControlKind::GroupBox: return gtk_frame_new(place.text);
    case ControlKind::Static: return control.label = fitted(gtk_label_new(place.text), 0);
    case ControlKind::StaticRight: return control.label = fitted(gtk_label_new(place.text), 1);
    case ControlKind::StaticCentred: return control.label = fitted(gtk_label_new(place.text), 0.5f);
    case ControlKind::Banner: {
        GtkWidget* frame = gtk_frame_new(nullptr);
        gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
        control.label = fitted(gtk_label_new(place.text), 0.5f);
        gtk_label_set_yalign(GTK_LABEL(control.label), 0.5f);
        gtk_container_add(GTK_CONTAINER(frame), control.label);
        return frame;
    }
    case ControlKind::Edit: {
        GtkWidget* edit = gtk_entry_new();
        // An entry asks by default for room for many characters, and a size request can only raise
        // that minimum. Asking for one character lets build make narrow edits as small as their
        // place.
        gtk_entry_set_width_chars(GTK_ENTRY(edit), 1);
        gtk_entry_set_text(GTK_ENTRY(edit), place.text);
        g_signal_connect(edit, "changed", G_CALLBACK(+[](GtkEditable*, gpointer data) {
                             postFrom(*static_cast<Control*>(data), proto::kChanged);
                         }),
                         &control);
        return edit;
    }
    case ControlKind::UpDown: {
        GtkWidget* arrows = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_box_set_homogeneous(GTK_BOX(arrows), TRUE);
        gtk_box_pack_start(GTK_BOX(arrows), arrowButton(control, true), TRUE, TRUE, 0);
        gtk_box_pack_start(GTK_BOX(arrows), arrowButton(control, false), TRUE, TRUE, 0);
        return arrows;
    }
    case ControlKind::DropDownList: {
        GtkWidget* list = gtk_combo_box_text_new();
        GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(list));
        // Without this the list would grow as wide as its longest entry and past its place.
        for (GList* cell = cells; cell; cell = cell->next) g_object_set(cell->data, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
        g_list_free(cells);
        g_signal_connect(list, "changed", G_CALLBACK(+[](GtkComboBox*, gpointer data) {
                             postFrom(*static_cast<Control*>(data), proto::kSelectionChanged);
                         }),
                         &control);
        return list;
    }
    case ControlKind::CheckBox:
        return clickable(gtk_check_button_new_with_label(place.text), control, 0, "toggled");
    case ControlKind::PushButton:
    case ControlKind::DefPushButton:
        return clickable(gtk_button_new_with_label(place.text), control, 0.5f, "clicked");
    }
    return gtk_label_new(nullptr);
}

// Fills a new window from its template. The order of the controls there counts: it gives the tab
// order, describe's index, and which edits an up-down can find.
void Server::build(Dialog& dialog) {
    GtkWindow* window = GTK_WINDOW(dialog.window);
    dialog.layout = gtk_fixed_new();
    gtk_widget_set_size_request(dialog.layout, px(dialog.shape->width, false), px(dialog.shape->height, true));
    gtk_container_add(GTK_CONTAINER(window), dialog.layout);
    GList* tabOrder = nullptr;
    for (const ControlTemplate& place : dialog.shape->controls) {
        auto control = std::make_unique<Control>();
        control->place = &place;
        control->dialog = &dialog;
        control->widget = makeControl(*control);
        // A list drawn 60 units high gets 13, and one drawn lower than 13 keeps its own height.
        const int height = place.kind == ControlKind::DropDownList ? std::min(place.height, kClosedListHeight)
                                                                   : place.height;
        int x = px(place.x, false);
        const int width = px(place.width, false);
        // Only controls already added to the dialog can be found, so an edit must stand before its
        // up-down in the template. If it is not found, the up-down keeps its own place and step
        // does nothing.
        if (place.kind == ControlKind::UpDown && place.buddy != QV_IDC_NONE) {
            // As Windows aligns an up-down to its buddy: the pair fills the
            // buddy's place, the arrows at its right end.
            if (Control* edit = dialog.control(place.buddy)) {
                control->buddy = edit;
                edit->upDown = control.get();
                const ControlTemplate& buddy = *edit->place;
                const int buddyWidth = px(buddy.width, false);
                // With a base width of 7, an edit at 50 that is 40 wide takes pixels 88 to 158. An
                // up-down 10 wide is 18 pixels, so it goes to 140 and the edit shrinks to 52.
                x = px(buddy.x, false) + buddyWidth - width;
                gtk_widget_set_size_request(edit->widget, buddyWidth - width, px(buddy.height, true));
            }
        }
        gtk_widget_set_size_request(control->widget, width, px(height, true));
        gtk_fixed_put(GTK_FIXED(dialog.layout), control->widget, x, px(place.y, true));
        gtk_widget_show_all(control->widget);
        tabOrder = g_list_append(tabOrder, control->widget);
        if (place.kind == ControlKind::DefPushButton) {
            // GTK accepts a widget as the window's default only if it can be one, so this comes
            // first.
            gtk_widget_set_can_default(control->widget, TRUE);
            gtk_window_set_default(window, control->widget);
        }
        dialog.controls.push_back(std::move(control));
    }
    // Without a chain GTK would order the controls by their position on the screen. The container
    // makes its own copy of the list, so ours is freed straight after.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_container_set_focus_chain(GTK_CONTAINER(dialog.layout), tabOrder);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_list_free(tabOrder);
    gtk_widget_show(dialog.layout);
}

// GTK_CSD=1 asks for title bars drawn by GTK itself; GTK does that only
// where a compositor runs. Asked for, they come anyway: on a display without
// a window manager (the tests' virtual display) the windows then still show
// their captions and close boxes.
void drawOwnTitleBarIfAsked(GtkWindow* window, const char* caption) {
    // Does nothing if the window has a title bar already. GTK wants a title bar set before the
    // window is realized, so both callers do this before showing it.
    if (g_strcmp0(g_getenv("GTK_CSD"), "1") != 0 || gtk_window_get_titlebar(window)) return;
    GtkWidget* bar = gtk_header_bar_new();
    gtk_header_bar_set_title(GTK_HEADER_BAR(bar), caption);
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
    gtk_widget_show(bar);
    gtk_window_set_titlebar(window, bar);
}

std::string Server::open(int number, int templateId, int owner) {
    // All the checks come before the window is made, so a refused request leaves no window behind
    // and no parent's count raised.
    const DialogTemplate* shape = findDialogTemplate(templateId);
    if (!shape) return proto::compose("error", proto::Quoted{"no template " + std::to_string(templateId)});
    Dialog* parent = owner ? find(owner) : nullptr;
    if (owner && !parent) return noWindow(owner);
    if (find(number)) return proto::compose("error", proto::Quoted{"window " + std::to_string(number) + " exists"});
    auto dialog = std::make_unique<Dialog>();
    dialog->number = number;
    dialog->owner = owner;
    dialog->shape = shape;
    dialog->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(dialog->window);
    gtk_style_context_add_class(gtk_widget_get_style_context(dialog->window), "quorvel");
    gtk_window_set_title(window, shape->caption);
    drawOwnTitleBarIfAsked(window, shape->caption);
    // A window that cannot be resized takes its size from its contents, here the size build
    // requests for the layout.
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
    if (parent) {
        gtk_window_set_transient_for(window, GTK_WINDOW(parent->window));
        gtk_window_set_modal(window, TRUE);
        gtk_window_set_position(window, GTK_WIN_POS_CENTER_ON_PARENT);
        ++parent->modalChildren;
    } else {
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    }
    build(*dialog);
    // The close box and Escape are the Cancel command, as on Windows.
    g_signal_connect(dialog->window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                         // The window is not closed here: TRUE stops GTK from destroying it, and
                         // it stays until the plug-in, having received the event, sends its end
                         // request.
                         server->post(*static_cast<Dialog*>(data), QV_IDC_CANCEL, proto::kClicked);
                         return TRUE;
                     }),
                     dialog.get());
    g_signal_connect(dialog->window, "key-press-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventKey* key, gpointer data) -> gboolean {
                         return server->onKey(*static_cast<Dialog*>(data), *key);
                     }),
                     dialog.get());
    // The first control that takes the focus has it when the dialog shows.
    gtk_widget_child_focus(dialog->window, GTK_DIR_TAB_FORWARD);
    // Moving the pointer into the map leaves the Dialog at the address its handlers were given.
    // The window is built but stays hidden until a show request.
    dialogs_[number] = std::move(dialog);
    return "ok";
}

std::string Server::showMessage(int number, int owner, const std::string& kind, const std::string& text,
                                const std::string& caption) {
    Dialog* parent = owner ? find(owner) : nullptr;
    if (owner && !parent) return noWindow(owner);
    if (kind != "warning" && kind != "okcancel")
        return proto::compose("error", proto::Quoted{"no message box of kind " + kind});
    auto box = std::make_unique<Dialog>();
    box->number = number;
    box->owner = owner;
    box->okCancel = kind == "okcancel";
    // The text goes through "%s" because GTK takes this argument as a printf format, and a percent
    // sign in the message would otherwise be read as a conversion.
    box->window = gtk_message_dialog_new(parent ? GTK_WINDOW(parent->window) : nullptr, GTK_DIALOG_MODAL,
                                         box->okCancel ? GTK_MESSAGE_OTHER : GTK_MESSAGE_WARNING,
                                         box->okCancel ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_style_context_add_class(gtk_widget_get_style_context(box->window), "quorvel");
    gtk_window_set_title(GTK_WINDOW(box->window), caption.c_str());
    drawOwnTitleBarIfAsked(GTK_WINDOW(box->window), caption.c_str());
    gtk_window_set_position(GTK_WINDOW(box->window), parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
    gtk_dialog_set_default_response(GTK_DIALOG(box->window), GTK_RESPONSE_OK);
    g_signal_connect(box->window, "response", G_CALLBACK(+[](GtkDialog*, int response, gpointer data) {
                         auto& self = *static_cast<Dialog*>(data);
                         // Escape and the close box give Cancel, or OK where OK is all there is.
                         const bool ok = response == GTK_RESPONSE_OK || (!self.okCancel && response != GTK_RESPONSE_CANCEL);
                         server->answerBox(self, ok ? QV_IDC_OK : QV_IDC_CANCEL);
                     }),
                     box.get());
    if (parent) ++parent->modalChildren;
    // Unlike a dialog from open, a box appears at once and needs no show request. The "ok" says
    // only that it is up; the user's answer comes later as an event with the box's number.
    gtk_widget_show(box->window);
    dialogs_[number] = std::move(box);
    return "ok";
}

void Server::answerBox(Dialog& box, int answer) {
    const int number = box.number;
    // The event goes out before the window ends, since post reads the Dialog that end frees. The
    // box closes by itself here, without waiting for an end request.
    post(box, answer, proto::kClicked);
    end(number);
}

// A window ends with the windows it owns.
void Server::end(int number) {
    Dialog* dialog = find(number);
    if (!dialog) return;
    // The numbers are collected first because each nested end erases from the map, which would
    // spoil an iteration still under way. The owned windows go while their owner is still in the
    // map, so each lowers its owner's count again.
    std::vector<int> owned;
    for (const auto& [other, window] : dialogs_)
        if (window->owner == number) owned.push_back(other);
    for (const int other : owned) end(other);
    if (Dialog* parent = find(dialog->owner)) --parent->modalChildren;
    // Out of the map the window can no longer be found by number, but the Dialog lives on until
    // this function returns, so the data pointers of its handlers hold good while GTK destroys the
    // widgets.
    auto ending = std::move(dialogs_[number]);
    dialogs_.erase(number);
    gtk_widget_destroy(ending->window);
}

} // namespace

// Runs until the plug-in closes its end, then returns 0; it returns 1 if the greeting fails. The
// two descriptors are used but not closed here.
int serveWindows(int& argc, char**& argv, int requests, int answers) {
    Server windows(requests, answers);
    server = &windows;
    if (!windows.greet(argc, argv)) return 1;
    return windows.run();
}

} // namespace quorvel::config
