#include "engine/Zone.h"

Zone::Zone()
{
    for (SampleLoop& loop : loops)
        loop.SetDefaults();
}
