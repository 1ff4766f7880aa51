#pragma once
// Result codes of the file and memory layer, which reports through return
// values and never throws. Several codes carry two meanings, one for files
// and one for memory.

enum ResultCode : int {
    ResultOk = 0,
    ResultNoMemory = 1,
    ResultNotPlainPath = 1,
    ResultAlreadyAllocated = 2,
    ResultNoMoreEntries = 2,
    ResultNotAllocated = 3,
    ResultScanFailed = 3,
    ResultFolderFailed = 4,
    ResultSeekFailed = 4,
    ResultAlreadyOpen = 7,
    ResultRefusedByUser = 8,
    ResultNotSupported = 9,
    ResultRefusedBySystem = 11,
};
