#pragma once
// Engine state that exists once per loaded module and is shared by every
// engine, whatever thread each runs on.

// The sample rate the engines last set; 0 before any.
float GetModuleSampleRate();
void SetModuleSampleRate(float rate);
