#pragma once
// What the stand-in SDL.dll reports to the test (FakeSdl_record): what the
// plug-in asked of it and how often it ran the audio callback.
struct FakeSdlRecord {
    int inits;
    int opens;
    int freq;
    int format;
    int channels;
    int samples;
    volatile long callbacks;
    volatile long unpauses;   // SDL_PauseAudio(0): the device started playing
};
