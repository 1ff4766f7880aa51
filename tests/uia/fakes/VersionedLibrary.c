/* A library that states its version as the module does: an exported
   GetVersionText. VersionedMarker is an address inside it. */
__attribute__((visibility("default"))) const char* GetVersionText(void) { return FAKE_VERSION; }
__attribute__((visibility("default"))) const char VersionedMarker = 0;
