#pragma once
// The C interface between a host and a plug-in module built on the kit. The
// host loads the module, opens it with WinPlugInOpen (interface version 73),
// asks _PI_GetRoutineDescriptor for the entry table and drives the plug-in
// group and its processes through it; WinPlugInClose closes the module.
//
// A module may look for the host's SetPlugInOpenAndCloseProcs among the
// host's exported symbols when it is loaded; a host that exports it is told
// the module's open and close hooks there and calls them instead of
// WinPlugInOpen and WinPlugInClose.

#include <climits>
#include <cstdint>

extern "C" {

// The interface version WinPlugInOpen accepts.
constexpr int32_t KitInterfaceVersion = 73;
// The selector of _PI_GetRoutineDescriptor that answers the entry table.
constexpr int32_t KitEntryTableSelector = 1;
constexpr int32_t KitEntryTableVersion = 4;

// Kit results: 0 success, negative failures.
constexpr int32_t KitNoError = 0;
constexpr int32_t KitErrorNoGroup = -7003;
constexpr int32_t KitErrorInstanceRefused = -7053;
constexpr int32_t KitErrorFailed = -7401;
constexpr int32_t KitErrorBadArgument = -7402;

// Four-character codes as 32-bit values, first character most significant.
constexpr uint32_t KitFourCC(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
           uint32_t(uint8_t(code[3]));
}

// The kit's continuous mapping between 0..1 and 32-bit control values: 0
// is the lowest control value, 1 the highest, linearly in between.
inline int32_t KitContinuousToControl(double value)
{
    if (!(value > 0.0))
        return INT32_MIN;
    if (value >= 1.0)
        return INT32_MAX;
    double scaled = value * 4294967295.0 - 2147483648.0 + 0.5;
    int64_t floored = int64_t(scaled);
    return int32_t(double(floored) > scaled ? floored - 1 : floored);
}

inline double KitControlToContinuous(int32_t value) { return (double(value) + 2147483648.0) / 4294967295.0; }

typedef int16_t (*KitModuleHook)(void);
// Exported by a host that wants the module's open and close hooks.
typedef void (*KitSetOpenAndCloseProcs)(KitModuleHook open, KitModuleHook close);
constexpr const char KitSetOpenAndCloseProcsName[] = "SetPlugInOpenAndCloseProcs";

typedef struct KitProcessHandle KitProcessHandle;

// How the host runs a process's render calls: in real time, or offline
// (a bounce, as fast as the plug-in renders).
constexpr int32_t KitRenderRealTime = 0;
constexpr int32_t KitRenderOffline = 1;

// What the host offers the kit. Any entry may be null.
typedef struct KitHostServices {
    // Answers a host property by selector; 0 when the host knows none.
    int32_t (*gestalt)(void* context, uint32_t selector);
    // Receives a dispatch token (a notification record of the plug-in).
    void (*dispatchToken)(void* context, const uint8_t* token, int32_t length);
    void* context;
    // Above 3: the host fills the transport of every process itself
    // (SetTransport); otherwise processes follow MIDI clock.
    int32_t interfaceLevel;
} KitHostServices;

typedef struct KitEffectTypeInfo {
    uint32_t identifier;
    uint32_t signature;
    int32_t category;
    // Stem formats: 0 mono, 1 stereo.
    int32_t inputStemFormat;
    int32_t outputStemFormat;
    char name[64];
} KitEffectTypeInfo;

typedef struct KitOutputStem {
    int32_t channel;
    // 0 mono, 1 stereo.
    int32_t format;
    char name[64];
} KitOutputStem;

// One MIDI message at a host position in frames.
typedef struct KitMidiEvent {
    int64_t position;
    uint8_t bytes[4];
} KitMidiEvent;

// The host's transport; positions in ticks of 1/960000 quarter note.
typedef struct KitTransport {
    int32_t playing;
    int32_t cycleOn;
    double tempo;
    int32_t numerator;
    int32_t denominator;
    int64_t position;
    int64_t cycleStart;
    int64_t cycleEnd;
} KitTransport;

// One render call. A host buffer may be rendered in several calls of equal
// length; outputs lists the main outputs, then the additional ones, a null
// pointer standing for an additional output the host has not connected.
typedef struct KitRenderCall {
    const float* const* inputs;
    int32_t inputCount;
    float* const* outputs;
    int32_t outputCount;
    int32_t frames;
    // The host buffer this call belongs to, the call's index in it and the
    // host position (frames) at which the call starts.
    int32_t bufferFrames;
    int32_t callIndex;
    int64_t position;
    // The host's own render length, 0 when it has none.
    int32_t hostRenderLength;
} KitRenderCall;

// Called by the plug-in when its view wants the host's window at a new
// size (of the view, in pixels).
typedef void (*KitViewResize)(void* context, int32_t width, int32_t height);

// Input that reached one of the host's windows, offered to the module
// before the host handles it.
constexpr int32_t KitInputKeyDown = 1;
constexpr int32_t KitInputKeyUp = 2;
constexpr int32_t KitInputWheel = 3;

typedef struct KitHostInput {
    int32_t kind;
    // The host's window that has the input (for keys, the one with the
    // keyboard focus).
    uint64_t window;
    // The pointer in the window's client area and on the screen.
    int32_t x, y;
    int32_t screenX, screenY;
    // Modifiers held and buttons down, with X's state bits.
    uint32_t state;
    // Keys: the hardware key code, the key's symbol with the modifiers
    // applied and without them (X keysym values), whether the keyboard
    // repeats a key that is down, and the UTF-8 text the key types
    // (zero-ended; cut at a whole character when longer).
    uint32_t keycode;
    uint32_t keysym;
    uint32_t baseKeysym;
    int32_t repeat;
    char text[16];
    // Wheel turns: +-120 per notch; sideways turns have horizontal set.
    int32_t wheelDelta;
    int32_t horizontal;
} KitHostInput;

typedef struct KitControlInfo {
    char name[32];
    int32_t defaultValue;
    int32_t stepCount;
    int32_t value;
} KitControlInfo;

typedef struct KitEntryTable {
    int32_t version;
    void (*SetHostServices)(const KitHostServices* services);
    // The path of the resource file the module registered, "" when none.
    int32_t (*GetResourceFile)(char* text, int32_t capacity);

    // --- The plug-in group ---
    int32_t (*GetEffectTypeCount)(void);
    int32_t (*GetEffectType)(int32_t index, KitEffectTypeInfo* info);
    // Creates and initialises a process of an effect type; null with the
    // kit's error code when the plug-in refuses.
    KitProcessHandle* (*CreateProcess)(uint32_t identifier, int32_t* error);
    void (*DeleteProcess)(KitProcessHandle* process);

    // --- A process ---
    void (*SetSampleRate)(KitProcessHandle* process, int32_t rate);
    int32_t (*GetMainOutputCount)(KitProcessHandle* process);
    int32_t (*GetOutputStemCount)(KitProcessHandle* process);
    int32_t (*GetOutputStem)(KitProcessHandle* process, int32_t index, KitOutputStem* stem);
    void (*SetBypass)(KitProcessHandle* process, int32_t on);
    void (*SetSilenced)(KitProcessHandle* process, int32_t on);
    void (*SetTransport)(KitProcessHandle* process, const KitTransport* transport);
    // Events for later render calls, in position order.
    void (*QueueMidi)(KitProcessHandle* process, const KitMidiEvent* events, int32_t count);
    void (*Render)(KitProcessHandle* process, const KitRenderCall* call);
    // Lets the process tell the host about changes (the host's idle time).
    void (*Idle)(KitProcessHandle* process);

    // --- The state chunk ---
    int32_t (*GetChunkSize)(KitProcessHandle* process);
    // Answers the bytes written, or an error when the chunk does not fit.
    int32_t (*GetChunk)(KitProcessHandle* process, void* buffer, int32_t capacity);
    int32_t (*SetChunk)(KitProcessHandle* process, const void* data, int32_t length);

    // --- Automatable controls (index 0 is the kit's own bypass control) ---
    int32_t (*GetControlCount)(KitProcessHandle* process);
    int32_t (*GetControlInfo)(KitProcessHandle* process, int32_t control, KitControlInfo* info);
    int32_t (*SetControlValue)(KitProcessHandle* process, int32_t control, int32_t value);
    int32_t (*ControlValueToText)(KitProcessHandle* process, int32_t control, int32_t value, char* text,
                                  int32_t size);
    int32_t (*TextToControlValue)(KitProcessHandle* process, int32_t control, const char* text, int32_t* value);

    // The host's render state (KitRenderRealTime, KitRenderOffline) for the
    // render calls that follow.
    void (*SetRenderState)(KitProcessHandle* process, int32_t state);

    // --- The editor view, on the host's GUI thread ---
    // Opens the process's view inside the host's window (a native window
    // id); 0 when the plug-in has no view to show, 1 when it is open.
    int32_t (*OpenView)(KitProcessHandle* process, uint64_t hostWindow);
    // The open view's size; 0 x 0 without a view.
    void (*GetViewSize)(KitProcessHandle* process, int32_t* width, int32_t* height);
    // The descriptor the host polls beside its own, readable when the
    // view's window system has events; -1 when there is none.
    int32_t (*GetViewDescriptor)(KitProcessHandle* process);
    // The host's idle call for the view: the plug-in handles its window
    // events and timers, never waiting.
    void (*DispatchView)(KitProcessHandle* process);
    void (*CloseView)(KitProcessHandle* process);
    // Null clears it.
    void (*SetViewResizeCallback)(KitProcessHandle* process, KitViewResize callback, void* context);
    // Every key and wheel turn that reaches one of the host's windows, on
    // the thread that runs the views, before the host handles it; 1 when
    // the module consumed it and the host must not handle it.
    int32_t (*OfferHostInput)(const KitHostInput* input);
} KitEntryTable;

// The module's exported entries.
typedef int32_t (*KitWinPlugInOpen)(int32_t interfaceVersion);
typedef int32_t (*KitWinPlugInClose)(void);
typedef const void* (*KitGetRoutineDescriptor)(int32_t selector);
}
