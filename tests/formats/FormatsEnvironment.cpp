#include "tests/formats/ModelHeapEnvironment.h"
