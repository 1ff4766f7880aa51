# make test   set up, build with AddressSanitizer + UndefinedBehaviorSanitizer, run every test
# make tsan   ThreadSanitizer build, runs the threaded test suites (names ending in "Threads")
# make bench  Release build of the benchmarks in bench/ (not run here)
# make render [MIDI=song.mid] [OUT=out.wav]
#             Release build of the module and vhost, then renders the song
# make screenshots
#             Release build, then pictures of the editor (vhost --editor),
#             of the custom controls, of the samples-missing dialog, of
#             the options dialog's pages and of the about box, taken on an
#             Xvfb of their own: screenshots/editor.png, header.png,
#             header-mini.png, rack.png, bank.png, controls.png, samples-missing.png,
#             options-*.png (one a page: appearance, audio-engine, handling,
#             load-import, search-database, disk-streaming) and about.png;
#             and the instrument options dialog's pages as its test draws
#             them headless: instrument-options-*.png (instrument,
#             dfd-load, controller, infos); and the output section with
#             its configuration dialog: outputs.png, output-config.png;
#             the instrument editor: instrument-editor.png; its script
#             slot panel with an applied script: scripts.png; the browser
#             with its Auto tab pressed: browser.png, its Files tab:
#             files.png and its Database tab: database.png; the mapping
#             editor: mapping.png, mapping-list.png;
#             the filter, surround panner and convolution panels:
#             filter.png, surround.png, convolution.png; the wave
#             editor: wave.png; the group editor and the group panels:
#             group-editor.png, group-panels.png; the browser's Modules
#             tab: modules.png; the browser's Auto tab in MIDI mode beside
#             its Engine tab: auto-engine.png; the modulator panels:
#             modulators.png
NPROC := $(shell nproc)
CONFIGURE := cmake -G Ninja -S .

MIDI ?= /usr/share/games/openttd/baseset/openmsx/tttheme2.mid
OUT ?= render/$(basename $(notdir $(MIDI))).wav

.PHONY: setup test tsan bench render screenshots

setup:
	@scripts/setup

# Line tables (-g1) are all the sanitizers' reports need, at a fraction of
# the build time of full debug information.
test: setup
	@$(CONFIGURE) -B build -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
	  -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DVANTREL_SANITIZE="address;undefined" >/dev/null
	@cmake --build build
	@cd build && ctest --output-on-failure -j$(NPROC)

tsan: setup
	@$(CONFIGURE) -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
	  -DCMAKE_C_FLAGS_DEBUG="-O1 -g" -DVANTREL_SANITIZE=thread >/dev/null
	@cmake --build build-tsan
	@cd build-tsan && ctest --output-on-failure -j$(NPROC) -R 'Threads\.'

bench: setup
	@$(CONFIGURE) -B build-bench -DCMAKE_BUILD_TYPE=Release -DVANTREL_BUILD_TESTS=OFF \
	  -DVANTREL_BUILD_BENCH=ON >/dev/null
	@cmake --build build-bench

# The default multi holds the instruments the song plays, converted from the
# General MIDI bank: it is made again for another song.
render: setup
	@$(CONFIGURE) -B build-release -DCMAKE_BUILD_TYPE=Release -DVANTREL_BUILD_TESTS=OFF \
	  -DVANTREL_DEFAULT_SONG="$(abspath $(MIDI))" >/dev/null
	@cmake --build build-release --target vhost Vantrel2 default_instrument
	@mkdir -p "$(dir $(OUT))" build-release/install
	@build-release/vhost --install-dir build-release/install "$(MIDI)" "$(OUT)"
	@echo "render: $(OUT)"

# The controls' gallery is a program of the tests' support folder, so this
# Release build configures the tests; it builds the programs, the default
# multi the editor's rack shows, and the editor's tests, one of which draws
# the instrument options pages.
screenshots: setup
	@$(CONFIGURE) -B build-screenshots -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build-screenshots --target vhost Vantrel2 default_instrument OV_IRC_1_1 controls_gallery vsines VantrelUI_tests vbank vfiltermulti vsurround vwavezone vmodulatormulti
	@scripts/screenshots build-screenshots screenshots
