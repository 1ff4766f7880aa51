#pragma once
// The scratch folder a test process gives the converter as the host
// program's folder, where it reads "vconvert.ini" and writes its logs and
// its temporary folder: none of that lands in the program's own folder.
// Made when the tests start and removed when they end, by the environment
// that the executables linking the converter's host environment register.
// A process this program started (a death test's, or one run again with a
// filter) writes into the folder of the one that started it, which removes
// it; one started with VANTREL_TEST_HOST_FOLDER empty makes a folder of its
// own. A VANTREL_HOST_FOLDER the shell gives (the host program's folder) is
// never written into.

#include <string>

const std::string& HostFolder();
