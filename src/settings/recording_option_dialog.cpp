/*
 * Shows RecOpt as six check boxes and builds it anew from them on OK; one table gives the box for
 * each bit in both directions.
 */
#include "settings/recording_option_dialog.h"

#include <array>

#include "settings/dialog_ids.h"

namespace quorvel {

namespace {

// The box of each RecOpt bit, from bit 0 up.
constexpr std::array<int, 6> kBoxOfBit = {QV_IDC_REC_REG_WRITE, QV_IDC_REC_REG_READ, QV_IDC_REC_DMA_WRITE,
                                          QV_IDC_REC_DMA_READ,  QV_IDC_REC_XA,       QV_IDC_REC_CDDA};

} // namespace

void RecordingOptionDialog::opened(DialogWindow& window) {
    // The default of 5 (binary 101) ticks the boxes of bits 0 and 2, register write and DMA write.
    for (size_t bit = 0; bit < kBoxOfBit.size(); ++bit)
        window.setChecked(kBoxOfBit[bit], (record_.RecOpt >> bit) & 1);
}

bool RecordingOptionDialog::command(DialogWindow& window, int id, Notification) {
    switch (id) {
    case QV_IDC_OK: {
        int32_t mask = 0;
        for (size_t bit = 0; bit < kBoxOfBit.size(); ++bit)
            if (window.checked(kBoxOfBit[bit])) mask |= int32_t{1} << bit;
        // Stored only here, so the record stays unchanged while the boxes are being edited.
        record_.RecOpt = mask;
        window.endDialog(kDialogOk);
        return true;
    }
    case QV_IDC_CANCEL: window.endDialog(kDialogCancel); return true;
    default: return false;
    }
}

} // namespace quorvel
