#pragma once
// What the MachFive tests share: a python script that starts with the
// program writer and model of machfive_programs.py and FOLDER naming the
// test's scratch folder, and the keygroups whose mapping the tests model.

#include "tests/converter/ConverterTestSupport.h"

#include <string>

inline std::string MachFiveScript(const ScratchFolder& folder, const std::string& body)
{
    return "import sys, os\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/converter/readers/machfive')\n"
           "from machfive_programs import *\nFOLDER = '" +
           folder.Os() + "'\n" + body;
}

// A bank folder "Lib/Bank.m5b" with two samples, the program header H and
// keygroups K spreading every field's edge cases: shared and distinct LFO
// records of every waveform and retrigger code reaching LFO 1 or 2, a
// fourth record met, slots of sources that are no LFO, a keygroup without
// a sample, names with trailing blanks, empty and climbing components.
inline const char* const MachFiveKeygroups = R"py(
BANK = FOLDER + '/Lib/Bank.m5b'
sox_sample(BANK + '/Samples/a.wav', 700)
sox_sample(BANK + '/Samples/Sub/b.aif', 600)
H = dict(perf=(1, 3, 4, 1, 24), octave=1, tune=-250, bend=7, lfoA=(1, 2.5, 0.1, 2), lfoB=(5, 4.0, 0.25, 1))
K = [
    dict(sample='Samples/a.wav  ', keys=(36, 59, 1, 127), root=48, track=1, gain=2.0, pan=-0.5, ftype=4,
         cutoff=20000.0, fenv_amount=0.5, release=1, slots={64: (10, 2.0), 80: (10, 0.5)}, lfoA=(4, 6.0, 0.5, 3),
         vel={200: 0.0, 292: -0.5}, key={212: 0.25}, env3=(0.1, 0.2, 0.3, 0.4, 0.5), amp=(0.01, 0.02, 0.3, 0.75, 1.25),
         fenv=(0.2, 0.1, 0.4, 0.5, 0.6)),
    dict(keys=(0, 10, 0, 127)),
    dict(sample='Samples/a.wav', keys=(14, 40, 5, 100), root=30, track=0, gain=0.5, ftype=5, cutoff=1000.0, res=0.3,
         fenv_amount=-0.25, slots={64: (4, 1.5), 80: (5, 0.5), 92: (11, 0.25), 124: (12, 0.5), 132: (3, 0.5)},
         lfoB=(6, 0.5, 0.0, 0)),
    dict(sample='Samples/Sub/b.aif', keys=(60, 72, 1, 64), root=66, track=2, gain=1.0, ftype=6, cutoff=2500.5,
         res=1.0, fenv_amount=1.0, slots={64: (7, 1.0), 80: (9, -0.5), 92: (6, 0.25), 132: (15, 0.75)},
         lfoB=(2, 7.5, 0.125, 1), amp=(0.0, 0.0, 0.2, 0.5, 0.1)),
    dict(sample='Samples//a.wav', keys=(73, 90, 0, 127), ftype=9, cutoff=500.0, slots={92: (8, 0.3), 124: (13, -1.0)},
         lfoB=(99, 3.5, 0.0, 7),
         vel={a: 0.125 * (i + 1) - 0.5 for i, a in enumerate(sorted([*VELOCITY, LEVEL_BY_VELOCITY]))},
         key={212: -0.5, 304: 0.125, 396: 1.0}),
    dict(sample='../escape.wav', keys=(91, 100, 0, 127), ftype=3, cutoff=20000.5, slots={64: (2, 1.0), 80: (16, 0.5)}),
    dict(sample='Samples/a.wav', keys=(101, 127, 0, 127), ftype=7, gain=0.999, pan=1.0, slots={64: (4, -3.0)},
         root=110, cutoff=12000.0),
    dict(sample='Samples/Sub/b.aif', keys=(20, 30, 0, 127), ftype=8, cutoff=300.0, slots={80: (14, 0.5), 92: (11, 0.4)},
         lfoA=(3, 0.75, 0.5, 1), lfoB=(0, 9.0, 1.5, 2)),
    dict(sample='Samples/a.wav', keys=(0, 13, 0, 127), slots={64: (10, 1.0), 80: (11, 0.5)},
         lfoA=(2, 1.5, 0.25, 0), lfoB=(6, 2.5, 0.5, 0)),
]
BASE = win(BANK)
)py";
