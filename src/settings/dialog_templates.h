#pragma once
#include <span>

#include "settings/dialog_ids.h"

namespace quorvel {

// What a control is; the resource script gives each kind its window class
// and styles, the Linux dialogs their widget.
enum class ControlKind {
    GroupBox,
    Static,          // left-aligned text
    StaticRight,     // right-aligned text
    StaticCentred,   // centred text
    Banner,          // centred text in a sunken frame
    Edit,
    UpDown,          // sets its buddy edit's integer, arrow keys, right-aligned
    DropDownList,    // a list without an edit field; height includes the open list
    CheckBox,        // toggles itself
    PushButton,
    DefPushButton,
};

// Positions and sizes in dialog units.
struct ControlTemplate {
    ControlKind kind;
    int id;
    const char* text;
    int x, y, width, height;
    int buddy;   // up-downs: the edit they set; otherwise QV_IDC_NONE
};

struct DialogTemplate {
    int id;
    const char* caption;
    int width, height;
    std::span<const ControlTemplate> controls;
};

namespace dialog_template_table {
#define QV_DIALOG_BEGIN(id, caption, width, height) inline constexpr ControlTemplate controls_##id[] = {
#define QV_CONTROL(kind, id, text, x, y, width, height) {ControlKind::kind, id, text, x, y, width, height, QV_IDC_NONE},
#define QV_UPDOWN(id, buddy, text, x, y, width, height) {ControlKind::UpDown, id, text, x, y, width, height, buddy},
#define QV_DIALOG_END(id) };
#include "settings/dialog_templates.inc"
#undef QV_DIALOG_BEGIN
#undef QV_CONTROL
#undef QV_UPDOWN
#undef QV_DIALOG_END

#define QV_DIALOG_BEGIN(id, caption, width, height) DialogTemplate{id, caption, width, height, controls_##id},
#define QV_CONTROL(kind, id, text, x, y, width, height)
#define QV_UPDOWN(id, buddy, text, x, y, width, height)
#define QV_DIALOG_END(id)
inline constexpr DialogTemplate dialogs[] = {
#include "settings/dialog_templates.inc"
};
#undef QV_DIALOG_BEGIN
#undef QV_CONTROL
#undef QV_UPDOWN
#undef QV_DIALOG_END
} // namespace dialog_template_table

// Every dialog of the plug-in: Configure (also the realtime window), Recording
// Option, About.
inline constexpr std::span<const DialogTemplate> kDialogTemplates{dialog_template_table::dialogs};

// The template with this id; null for an id no dialog has.
constexpr const DialogTemplate* findDialogTemplate(int id) {
    for (const DialogTemplate& dialog : kDialogTemplates)
        if (dialog.id == id) return &dialog;
    return nullptr;
}

} // namespace quorvel
