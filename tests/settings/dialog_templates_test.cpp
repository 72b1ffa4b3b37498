#include <gtest/gtest.h>

#include <set>

#include "settings/dialog_templates.h"

namespace quorvel {
namespace {

TEST(DialogTemplates, TheThreeDialogsAreThere) {
    ASSERT_EQ(kDialogTemplates.size(), 3u);
    EXPECT_STREQ(findDialogTemplate(QV_DLG_CONFIGURE)->caption, "Configure Quorvel SPU Plugin");
    EXPECT_STREQ(findDialogTemplate(QV_DLG_RECORDING_OPTION)->caption, "Recording Option");
    EXPECT_STREQ(findDialogTemplate(QV_DLG_ABOUT)->caption, "About Quorvel SPU Plugin");
    EXPECT_EQ(findDialogTemplate(102), nullptr);
}

// The resource script gives up-downs no buddy id: the window system takes
// the control before. Ids are how the logic finds controls, so each is one
// control; and every control lies inside its dialog.
TEST(DialogTemplates, UpDownsFollowTheirEditIdsAreUniqueAndControlsFit) {
    for (const DialogTemplate& dialog : kDialogTemplates) {
        SCOPED_TRACE(dialog.caption);
        std::set<int> ids;
        for (size_t i = 0; i < dialog.controls.size(); ++i) {
            const ControlTemplate& c = dialog.controls[i];
            SCOPED_TRACE(c.text);
            if (c.id != QV_IDC_NONE) {
                EXPECT_TRUE(ids.insert(c.id).second) << "id " << c.id << " twice";
            }
            EXPECT_GE(c.x, 0);
            EXPECT_GE(c.y, 0);
            EXPECT_LE(c.x + c.width, dialog.width);
            EXPECT_LE(c.y + c.height, dialog.height);
            if (c.kind == ControlKind::UpDown) {
                ASSERT_GT(i, 0u);
                EXPECT_EQ(dialog.controls[i - 1].id, c.buddy);
                EXPECT_EQ(dialog.controls[i - 1].kind, ControlKind::Edit);
            } else {
                EXPECT_EQ(c.buddy, QV_IDC_NONE);
            }
        }
    }
}

} // namespace
} // namespace quorvel
