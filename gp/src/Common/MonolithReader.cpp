/*
 * Keeps one process-wide reader pointer, atomic for use across threads, without owning the reader.
 */
#include "gp/src/Common/MonolithReader.h"

#include <atomic>

namespace {

std::atomic<MonolithReader*> installedReader{nullptr};

} // namespace

void SetMonolithReader(MonolithReader* reader) { installedReader = reader; }

MonolithReader* GetMonolithReader() { return installedReader; }
