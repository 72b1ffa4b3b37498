/* The data make_assets writes for the voices program. */
#ifndef CONSOLE_ASSETS_H
#define CONSOLE_ASSETS_H

extern const unsigned int sine_adpcm[];
extern const unsigned int sine_adpcm_bytes;
extern const unsigned int oneshot_adpcm[];
extern const unsigned int oneshot_adpcm_bytes;
extern const unsigned short voice_adsr1, voice_adsr2;
extern const unsigned short hall_reverb[32];

#endif
