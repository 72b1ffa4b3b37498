#pragma once
// Dialog and control ids. Plain macros, so the resource compiler reads them
// as well as C++. 101 serves both the Configure dialog and the realtime
// settings window.
#define QV_DLG_CONFIGURE 101
#define QV_DLG_RECORDING_OPTION 105
#define QV_DLG_ABOUT 106

// Buttons every dialog shares.
#define QV_IDC_OK 1
#define QV_IDC_CANCEL 2

// Dialog 101.
#define QV_IDC_REC_OPTION 3
#define QV_IDC_BUFFER_SIZE 1000
#define QV_IDC_BUFFER_SIZE_SPIN 1002
#define QV_IDC_DEFAULT 1006            /* "Record" in the realtime window */
#define QV_IDC_XA_WAIT 1007
#define QV_IDC_SHOW_REALTIME 1008
#define QV_IDC_CACHE_VAG 1009
#define QV_IDC_FINETUNE_SPIN 1015
#define QV_IDC_FINETUNE 1016
#define QV_IDC_FINETUNE_LABEL 1017
#define QV_IDC_IRQ_WAIT_CPU 1018
#define QV_IDC_UPDATE_BEFORE_READ 1019
#define QV_IDC_IRQ_FLAG7 1020
#define QV_IDC_ASYNC_MODE 1024
#define QV_IDC_AUDIO_OUT_METHOD 1025
#define QV_IDC_AUDIO_DEVICE 1026
#define QV_IDC_REVERB 1028
#define QV_IDC_REVERB_LABEL 1030
#define QV_IDC_UPDATE_BEFORE_READ_GAMES 1031

// Dialog 105: one box per RecOpt bit.
#define QV_IDC_REC_REG_WRITE 1025
#define QV_IDC_REC_REG_READ 1027
#define QV_IDC_REC_DMA_WRITE 1028
#define QV_IDC_REC_DMA_READ 1021
#define QV_IDC_REC_XA 1022
#define QV_IDC_REC_CDDA 1023

#define QV_IDC_NONE (-1)
