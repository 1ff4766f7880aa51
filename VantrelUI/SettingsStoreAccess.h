#pragma once
// Which key the program's library-wide settings store is open for. The
// preferences switch it to the keys beside the product key (saved searches,
// content libraries) and back again.

// Flushes and closes the open store, then opens the library-wide store for
// a key name below the maker's key ("Vantrel2", "Vantrel2\searches"). A
// key that cannot be opened leaves a store whose reads find nothing and
// whose writes fail.
void OpenSettingsStore(const char* key);
// OpenSettingsStore with the product key.
void ReopenProductSettingsStore();
// Whether OpenSettingsStore opened a store that is not closed yet.
bool IsSettingsStoreOpen();
// Flushes and deletes the library-wide store.
void CloseSettingsStore();
