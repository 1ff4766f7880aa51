#pragma once
// Installs the patch-file layer's answers to what the engine asks of it
// (PatchFileServices): the default multi, the output configuration and the
// state image. The module does this once at start-up.

class Engine;
class Path;

void InstallPatchFileServices();

// The default multi "vantrel_def.vqm" and the output configuration file in
// the "default" folder of the installation folder.
Path DefaultMultiPath();
Path OutputConfigurationPath(const Engine& engine);
