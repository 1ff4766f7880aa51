/*
 * Fills the settings blocks with their starting values and stamps each with its current version.
 * Every block sets all its fields except the envelope, whose stage lists are filled only in part.
 */
#include "engine/modules/ModulatorParams.h"

void LfoParams::SetDefaults()
{
    type = 0;
    delay = 0.0f;
    noteValue_delay.SetDefaults(true);
    levelSine = 0.5f;
    levelRectangle = -0.5f;
    levelTriangle = 0.5f;
    levelSawtooth = -0.5f;
    levelRandom = 0.0f;
    version = CurrentVersion;
}

void EnvelopeParams::SetDefaults()
{
    version = CurrentVersion;
    type = 0;
    sustain = 0.25f;
    attack = 1.0f;
    hold = 0.0f;
    decay = 750.0f;
    release = 1050.0f;
    atkCurving = -0.332f;
    notevalue_attack.SetDefaults(true);
    notevalue_hold.SetDefaults(true);
    notevalue_decay.SetDefaults(true);
    notevalue_release.SetDefaults(true);
    // Only stages 0 to 2 get values; the later ones keep what they held, so the record has to zero
    // them beforehand.
    const float levels[3] = {1.0f, 0.3f, 0.0f};
    const float times[3] = {250.0f, 800.0f, 1250.0f};
    const float slopes[3] = {0.125f, 0.9f, 0.7f};
    for (int s = 0; s < 3; ++s) {
        level[s] = levels[s];
        time[s] = times[s];
        slope[s] = slopes[s];
    }
    // The three indices have to stay within the stages filled above.
    loopStart = 0;
    loopEnd = 1;
    releaseEnd = 2;
    notevalue_grid.SetDefaults(false);
    dbd_break = -1.0f;
    decay1 = 250.0f;
    decay2 = 750.0f;
    notevalue_decay1.SetDefaults(true);
    notevalue_decay2.SetDefaults(true);
}

void StepModParams::SetDefaults()
{
    static constexpr float Pattern[8] = {0.25f, -0.5f, 0.5f, 0.0f, 0.8f, -0.8f, -0.25f, 0.5f};
    type = 0;
    numSteps = 16;
    // All 32 steps are filled although 16 are in use, so a larger numSteps finds values too; step
    // 9 repeats Pattern[1], -0.5.
    for (int s = 0; s < StepCount; ++s)
        steps[s] = Pattern[s % 8];
    singleTrigger = 0;
    snapTo12 = 0;
    version = CurrentVersion;
}

void EnvFollowParams::SetDefaults()
{
    type = 0;
    attack = 25.0f;
    decay = 750.0f;
    gain = 1.0f;
    adaptionSpeed = 0.25f;
    version = CurrentVersion;
}

void GlideParams::SetDefaults()
{
    type = 0;
    coef = 250.0f;
    notevalue_coef.SetDefaults(true);
    version = CurrentVersion;
}
