/* The grammar of first-generation patches and drum kits. Every element, its
   attributes and their order are fixed; only lists repeat. While it reads,
   the grammar pushes attribute texts onto the receiver's string stack,
   builds the lists of "V" pairs and hands each element over the moment it
   is complete, between the open and close notifications of its bank,
   program, group or zone. States with a single reduction reduce without
   reading a token, so a push runs before the next literal is scanned. The
   one error recovery point is a "V" entry inside a list: an unreadable
   entry adds nothing and the list goes on. */

%code requires {
#include "formats/legacy/LegacyPatchReceiver.h"
}

%code {
// The prefix macro that renames this parser's yylex would rename the
// scanner's members of that name too.
#pragma push_macro("yylex")
#undef yylex
#include "formats/legacy/LegacyPatchScanner.h"

#include <cstring>

// The stacks start with 200 entries and double up to 1000.
#define YYINITDEPTH 200
#define YYMAXDEPTH 1000

namespace {

int legacypatchlex(LEGACYPATCHSTYPE* value, LegacyPatchScanner& scanner)
{
    // Codes of 0 or below end the input; codes past the last keyword are
    // no terminal of this grammar and fail where they stand.
    return scanner.yylex(value);
}
#pragma pop_macro("yylex")

void legacypatcherror(LegacyPatchScanner&, LegacyPatchReceiver& receiver, const char* message)
{
    receiver.ReportParseError(std::strcmp(message, "memory exhausted") == 0 ? "parser stack overflow"
                                                                          : "parse error");
}

} // namespace
}

%define api.pure full
%define api.prefix {legacypatch}
%define api.token.prefix {Token}
%define api.value.type {LegacyParserValue}
%define parse.error simple
%expect 0
%lex-param {LegacyPatchScanner& scanner}
%parse-param {LegacyPatchScanner& scanner} {LegacyPatchReceiver& receiver}

%token <text> STRING 258 "literal"
%token DECL_OPEN 259 "<?"
%token DECL_CLOSE 260 "?>"
%token OPEN 261 "<"
%token CLOSE 262 ">"
%token END_OPEN 263 "</"
%token EMPTY_CLOSE 264 "/>"
%token XML 265 "xml"
%token K_OVSS_BANK 266 "OvSS_Bank"
%token K_OVSS_PROGRAM 267 "OvSS_Program"
%token K_OVSS_GROUP 268 "OvSS_Group"
%token K_OVSS_ZONE 269 "OvSS_Zone"
%token K_OVSS_INTMOD 270 "OvSS_IntMod"
%token K_OVSS_EXTMOD 271 "OvSS_ExtMod"
%token K_OVSS_STATMOD 272 "OvSS_StatMod"
%token K_OVSS_PRESET 273 "OvSS_Preset"
%token K_LOOP 274 "Loop"
%token K_NAME 275 "name"
%token K_INDEX 276 "index"
%token K_TYPE 277 "type"
%token K_GROUPIDX 278 "groupIdx"
%token K_VERSION 279 "version"
%token K_V 280 "V"
%token K_VALUE 281 "value"
%token K_PLAYPOSOFFSET 282 "PlayPosOffset"
%token K_LOOPOFFSET 283 "LoopOffset"
%token K_FILTER 284 "Filter"
%token K_GRAIN 285 "Grain"
%token K_STARTCRITERIA 286 "StartCriteria"
%token K_FXCOMPRESSOR 287 "FXCompressor"
%token K_FXINVERTER 288 "FXInverter"
%token K_FXLOFI 289 "FXLoFi"
%token K_FXSHAPER 290 "FXShaper"
%token K_FXSTEREO 291 "FXStereo"
%token K_FXFILTER 292 "FXFilter"
%token K_FXDISTORTION 293 "FXDistortion"
%token K_FXDELAY 294 "FXDelay"
%token K_FXCHORUS 295 "FXChorus"
%token K_FXFLANGER 296 "FXFlanger"
%token K_FXPHASER 297 "FXPhaser"
%token K_FXREVERB 298 "FXReverb"
%token K_POLYPHONY 299 "Polyphony"
%token K_VOICEGROUP 300 "VoiceGroup"
%token K_GROUPSTART 301 "GroupStart"
%token K_LFO 302 "LFO"
%token K_ENVELOPE 303 "Envelope"
%token K_ARPEGG 304 "Arpegg"
%token K_ENVFOLLOW 305 "EnvFollow"
%token K_GLIDE 306 "Glide"
%token K_XSYNC 307 "XSync"
%token K_MODTABLE 308 "ModTable"
%token K_GROUPS 309 "Groups"
%token K_ZONES 310 "Zones"
%token K_LOOPS 311 "Loops"
%token K_INTMODULATORS 312 "IntModulators"
%token K_EXTMODULATORS 313 "ExtModulators"
%token K_STATMODULATORS 314 "StatModulators"
%token K_PARAMETERS 315 "Parameters"
%token K_SENDLEVELS 316 "SendLevels"
%token K_SAMPLE 317 "Sample"
%token K_AUTOMATION 318 "Automation"
%token K_AUTOBJ 319 "AutObj"
%token K_PERCIVOPATCH 320 "PercivoPatch"
%token K_VOLUME 321 "volume"
%token K_SAMPLESLOT 322 "SampleSlot"
%token K_LABEL 323 "label"
%token K_PAN 324 "pan"
%token K_OUTPUT 325 "output"
%token K_MUTEGROUP 326 "muteGroup"
%token K_MIDICHANNEL 327 "midiChannel"
%token K_ROOTKEY 328 "rootKey"
%token K_STATUS 329 "status"
%token K_LOWKEY 330 "lowKey"
%token K_HIGHKEY 331 "highKey"
%token K_VATTACK 332 "vattack"
%token K_VHOLD 333 "vhold"
%token K_VDECAY 334 "vdecay"
%token K_VSUSTAIN 335 "vsustain"
%token K_VRELEASE 336 "vrelease"
%token K_PDECAY1 337 "pdecay1"
%token K_PDECAY2 338 "pdecay2"
%token K_PBREAK 339 "pbreak"
%token K_PAMOUNT 340 "pamount"
%token K_PITCH 341 "pitch"
%token K_FXSTART 342 "fxstart"
%token K_FXLENGTH 343 "fxlength"
%token K_FXCOUNT 344 "fxcount"
%token K_SSTART 345 "sstart"
%token K_FXSTARTUNIT 346 "fxstartUnit"
%token K_FXLENGTHUNIT 347 "fxlengthUnit"
%token K_SSTARTUNIT 348 "sstartUnit"
%token K_TUNINGUNIT 349 "tuningUnit"
%token K_MASTERAMOUNT 350 "masterAmount"
%token K_MODPRESETNAME 351 "modPresetName"
%token K_MODSRC0 352 "modSrc0"
%token K_MODDEST0 353 "modDest0"
%token K_MODAMT0 354 "modAmt0"
%token K_MODSRC1 355 "modSrc1"
%token K_MODDEST1 356 "modDest1"
%token K_MODAMT1 357 "modAmt1"
%token K_MODSRC2 358 "modSrc2"
%token K_MODDEST2 359 "modDest2"
%token K_MODAMT2 360 "modAmt2"
%token K_MODSRC3 361 "modSrc3"
%token K_MODDEST3 362 "modDest3"
%token K_MODAMT3 363 "modAmt3"
%token K_MODSRC4 364 "modSrc4"
%token K_MODDEST4 365 "modDest4"
%token K_MODAMT4 366 "modAmt4"
%token K_MODSRC5 367 "modSrc5"
%token K_MODDEST5 368 "modDest5"
%token K_MODAMT5 369 "modAmt5"
%token K_MODSRC6 370 "modSrc6"
%token K_MODDEST6 371 "modDest6"
%token K_MODAMT6 372 "modAmt6"
%token K_MODSRC7 373 "modSrc7"
%token K_MODDEST7 374 "modDest7"
%token K_MODAMT7 375 "modAmt7"
%token K_WAVESHAPER 376 "waveshaper"
%token K_BITREDUCTION 377 "bitreduction"
%token K_FILE 378 "file"
%token K_LOWVELO 379 "lowVelo"
%token K_HIGHVELO 380 "highVelo"
%token K_LAYERVOLUME 381 "layerVolume"

%type <pair> value_element kit_attribute
%type <text> kit_attribute_name
%type <list> value_list parameters sample voice_group int_mod modulator_kind ext_mod stat_mod inner_filter
%type <list> kit_attributes
%type <list> send_levels play_pos_offset loop_offset grain filter fx_delay fx_chorus fx_flanger fx_phaser
%type <list> fx_reverb fx_compressor fx_inverter fx_lofi fx_shaper fx_stereo fx_distortion fx_filter
%type <list> start_criteria

%start document

%%

document: declaration body;

body: program | bank | kit | preset;

declaration: "<?" "xml" "version" '=' STRING "?>";

/* An attribute text, onto the stack as soon as it is read. */
pushed: STRING { receiver.PushString($1); };

/* Content */

value_list:
      value_element { $$ = receiver.CreateList($1); }
    | value_list value_element { $$ = LegacyValueList::Append($1, $2); }
    ;

value_element:
      "<" "V" "name" '=' pushed "value" '=' pushed value_end { $$ = receiver.MakePair(); }
    | error { $$ = nullptr; }
    ;

value_end: "/>" | ">" "</" "V" ">";

parameters: "<" "Parameters" ">" value_list "</" "Parameters" ">" { $$ = $4; };

/* Banks */

bank: bank_head program_sequence bank_end | bank_head bank_end;

bank_head: bank_start parameters { receiver.AddElement(LegacyLevelBank, LegacyKindParameters, $2); };

bank_start: "<" "OvSS_Bank" "name" '=' pushed "version" '=' pushed ">" { receiver.OpenBank(); };

bank_end: "</" "OvSS_Bank" ">" { receiver.CloseBank(); };

/* Right-recursive: every program of a bank keeps its stack entry until the
   bank ends. */
program_sequence: program program_sequence | program;

/* Programs */

program:
      program_head program_voicing program_sends program_tail
    | program_head program_voicing program_sends program_compressor program_inserts program_tail
    ;

program_head: program_start parameters { receiver.AddElement(LegacyLevelProgram, LegacyKindParameters, $2); };

program_start:
      "<" "OvSS_Program" "index" '=' pushed "name" '=' pushed "version" '=' pushed ">" { receiver.OpenProgram(); }
    ;

program_voicing: polyphony | automation polyphony;

program_sends:
      fx_delay { receiver.AddElement(LegacyLevelProgram, LegacyKindDelay, $1); }
      fx_chorus { receiver.AddElement(LegacyLevelProgram, LegacyKindChorus, $3); }
      fx_flanger { receiver.AddElement(LegacyLevelProgram, LegacyKindFlanger, $5); }
      fx_phaser { receiver.AddElement(LegacyLevelProgram, LegacyKindPhaser, $7); }
      fx_reverb { receiver.AddElement(LegacyLevelProgram, LegacyKindReverb, $9); }
    ;

program_compressor: fx_compressor { receiver.AddElement(LegacyLevelProgram, LegacyKindCompressor, $1); };

program_inserts: program_insert_tail | program_inverter program_insert_tail;

program_inverter: fx_inverter { receiver.AddElement(LegacyLevelProgram, LegacyKindInverter, $1); };

program_insert_tail:
      fx_lofi { receiver.AddElement(LegacyLevelProgram, LegacyKindLoFi, $1); }
      fx_shaper { receiver.AddElement(LegacyLevelProgram, LegacyKindShaper, $3); }
      fx_stereo { receiver.AddElement(LegacyLevelProgram, LegacyKindStereo, $5); }
      fx_filter { receiver.AddElement(LegacyLevelProgram, LegacyKindFxFilter, $7); }
      fx_distortion { receiver.AddElement(LegacyLevelProgram, LegacyKindDistortion, $9); }
    ;

program_tail: groups zones program_end;

program_end: "</" "OvSS_Program" ">" { receiver.CloseProgram(); };

polyphony: "<" "Polyphony" ">" voice_group_sequence "</" "Polyphony" ">";

voice_group_sequence:
      voice_group { receiver.AddElement(LegacyLevelProgram, LegacyKindVoiceGroup, $1); }
    | voice_group_sequence voice_group { receiver.AddElement(LegacyLevelProgram, LegacyKindVoiceGroup, $2); }
    ;

voice_group:
      "<" "VoiceGroup" "index" '=' pushed "version" '=' pushed ">" value_list "</" "VoiceGroup" ">" { $$ = $10; }
    ;

groups:
      "<" "Groups" ">" group_sequence "</" "Groups" ">"
    | "<" "Groups" ">" "</" "Groups" ">"
    | "<" "Groups" "/>"
    ;

group_sequence: group | group_sequence group;

zones:
      "<" "Zones" ">" zone_sequence "</" "Zones" ">"
    | "<" "Zones" ">" "</" "Zones" ">"
    | "<" "Zones" "/>"
    ;

zone_sequence: zone | zone_sequence zone;

/* Groups */

group:
      group_head group_playback group_inserts group_modulation group_end
    | group_head group_playback group_inserts group_modulation stat_modulators group_end
    ;

group_head: group_start parameters { receiver.AddElement(LegacyLevelGroup, LegacyKindParameters, $2); };

group_start:
      "<" "OvSS_Group" "index" '=' pushed "name" '=' pushed "version" '=' pushed ">" { receiver.OpenGroup(); }
    ;

group_end: "</" "OvSS_Group" ">" { receiver.CloseGroup(); };

group_playback: group_playback_body | automation group_playback_body;

group_playback_body:
      play_pos_offset { receiver.AddElement(LegacyLevelGroup, LegacyKindPlayPosOffset, $1); }
      loop_offset { receiver.AddElement(LegacyLevelGroup, LegacyKindLoopOffset, $3); }
      send_levels { receiver.AddElement(LegacyLevelGroup, LegacyKindSendLevels, $5); }
      group_trigger
      filter { receiver.AddElement(LegacyLevelGroup, LegacyKindFilter, $8); }
      fx_compressor { receiver.AddElement(LegacyLevelGroup, LegacyKindCompressor, $10); }
    ;

group_trigger: group_grain | group_start_criteria group_grain | group_start_block group_grain;

group_grain: grain { receiver.AddElement(LegacyLevelGroup, LegacyKindGrain, $1); };

group_start_criteria: start_criteria { receiver.AddElement(LegacyLevelGroup, LegacyKindStartCriteria, $1); };

group_start_block: "<" "GroupStart" ">" start_criteria_sequence "</" "GroupStart" ">";

start_criteria_sequence: group_start_criteria | start_criteria_sequence group_start_criteria;

group_inserts: group_insert_tail | group_inverter group_insert_tail;

group_inverter: fx_inverter { receiver.AddElement(LegacyLevelGroup, LegacyKindInverter, $1); };

group_insert_tail:
      fx_lofi { receiver.AddElement(LegacyLevelGroup, LegacyKindLoFi, $1); }
      fx_shaper { receiver.AddElement(LegacyLevelGroup, LegacyKindShaper, $3); }
      fx_stereo { receiver.AddElement(LegacyLevelGroup, LegacyKindStereo, $5); }
    ;

group_modulation: group_distortion group_modulators | group_fx_filter group_distortion group_modulators;

group_fx_filter: fx_filter { receiver.AddElement(LegacyLevelGroup, LegacyKindFxFilter, $1); };

group_distortion: fx_distortion { receiver.AddElement(LegacyLevelGroup, LegacyKindDistortion, $1); };

group_modulators: int_modulators ext_modulators;

int_modulators:
      "<" "IntModulators" ">" int_mod_sequence "</" "IntModulators" ">"
    | "<" "IntModulators" ">" "</" "IntModulators" ">"
    | "<" "IntModulators" "/>"
    ;

int_mod_sequence:
      int_mod { receiver.AddElement(LegacyLevelGroup, LegacyKindIntMod, $1); }
    | int_mod_sequence int_mod { receiver.AddElement(LegacyLevelGroup, LegacyKindIntMod, $2); }
    ;

ext_modulators:
      "<" "ExtModulators" ">" ext_mod_sequence "</" "ExtModulators" ">"
    | "<" "ExtModulators" ">" "</" "ExtModulators" ">"
    | "<" "ExtModulators" "/>"
    ;

ext_mod_sequence:
      ext_mod { receiver.AddElement(LegacyLevelGroup, LegacyKindExtMod, $1); }
    | ext_mod_sequence ext_mod { receiver.AddElement(LegacyLevelGroup, LegacyKindExtMod, $2); }
    ;

stat_modulators:
      "<" "StatModulators" ">" stat_mod_sequence "</" "StatModulators" ">"
    | "<" "StatModulators" ">" "</" "StatModulators" ">"
    | "<" "StatModulators" "/>"
    ;

stat_mod_sequence:
      stat_mod { receiver.AddElement(LegacyLevelGroup, LegacyKindStatMod, $1); }
    | stat_mod_sequence stat_mod { receiver.AddElement(LegacyLevelGroup, LegacyKindStatMod, $2); }
    ;

/* The modulator's own list joined with that of its kind element. */
int_mod:
      "<" "OvSS_IntMod" "index" '=' pushed "version" '=' pushed ">" value_list modulator_kind "</" "OvSS_IntMod" ">"
      { $$ = LegacyValueList::Concat($10, $11); }
    ;

/* The kind element's name goes onto the stack before its attributes. */
modulator_kind:
      "<" kind_lfo "type" '=' pushed "version" '=' pushed ">" value_list "</" "LFO" ">" { $$ = $10; }
    | "<" kind_envelope "type" '=' pushed "version" '=' pushed ">" value_list "</" "Envelope" ">" { $$ = $10; }
    | "<" kind_arpegg "type" '=' pushed "version" '=' pushed ">" value_list "</" "Arpegg" ">" { $$ = $10; }
    | "<" kind_env_follow "type" '=' pushed "version" '=' pushed ">" value_list "</" "EnvFollow" ">" { $$ = $10; }
    | "<" kind_glide "type" '=' pushed "version" '=' pushed ">" value_list "</" "Glide" ">" { $$ = $10; }
    | "<" kind_xsync "type" '=' pushed "version" '=' pushed ">" value_list "</" "XSync" ">" { $$ = $10; }
    ;

kind_lfo: "LFO" { receiver.PushString("LFO"); };
kind_envelope: "Envelope" { receiver.PushString("Envelope"); };
kind_arpegg: "Arpegg" { receiver.PushString("Arpegg"); };
kind_env_follow: "EnvFollow" { receiver.PushString("EnvFollow"); };
kind_glide: "Glide" { receiver.PushString("Glide"); };
kind_xsync: "XSync" { receiver.PushString("XSync"); };

/* A table inside is handed over by its own element. */
ext_mod:
      "<" "OvSS_ExtMod" "index" '=' pushed "version" '=' pushed ">" value_list "</" "OvSS_ExtMod" ">" { $$ = $10; }
    | "<" "OvSS_ExtMod" "index" '=' pushed "version" '=' pushed ">" value_list mod_table "</" "OvSS_ExtMod" ">"
      { $$ = $10; }
    ;

mod_table: mod_table_head "</" "ModTable" ">";

mod_table_head:
      "<" "ModTable" "version" '=' pushed ">" value_list
      { receiver.AddElement(LegacyLevelGroup, LegacyKindModTable, $7); }
    ;

stat_mod:
      "<" "OvSS_StatMod" "index" '=' pushed "version" '=' pushed ">" value_list "</" "OvSS_StatMod" ">" { $$ = $10; }
    ;

/* Zones */

zone:
      zone_start zone_parameters loops zone_sample zone_end
    ;

zone_start:
      "<" "OvSS_Zone" "index" '=' pushed "groupIdx" '=' pushed "version" '=' pushed ">" { receiver.OpenZone(); }
    ;

zone_parameters: parameters { receiver.AddElement(LegacyLevelZone, LegacyKindParameters, $1); };

zone_sample: sample { receiver.AddElement(LegacyLevelZone, LegacyKindSample, $1); };

zone_end: "</" "OvSS_Zone" ">" { receiver.CloseZone(); };

loops:
      "<" "Loops" ">" loop_sequence "</" "Loops" ">"
    | "<" "Loops" ">" "</" "Loops" ">"
    | "<" "Loops" "/>"
    ;

loop_sequence: loop | loop_sequence loop;

loop:
      "<" "Loop" "index" '=' pushed "version" '=' pushed ">" value_list "</" "Loop" ">"
      { receiver.AddElement(LegacyLevelZone, LegacyKindLoop, $10); }
    ;

sample: "<" "Sample" ">" value_list "</" "Sample" ">" { $$ = $4; };

/* Elements of one version attribute and an optional list */

send_levels:
      "<" "SendLevels" "version" '=' pushed ">" value_list "</" "SendLevels" ">" { $$ = $7; }
    | "<" "SendLevels" "version" '=' pushed ">" "</" "SendLevels" ">" { $$ = nullptr; }
    | "<" "SendLevels" "version" '=' pushed "/>" { $$ = nullptr; }
    ;

play_pos_offset:
      "<" "PlayPosOffset" "version" '=' pushed ">" value_list "</" "PlayPosOffset" ">" { $$ = $7; }
    | "<" "PlayPosOffset" "version" '=' pushed ">" "</" "PlayPosOffset" ">" { $$ = nullptr; }
    | "<" "PlayPosOffset" "version" '=' pushed "/>" { $$ = nullptr; }
    ;

loop_offset:
      "<" "LoopOffset" "version" '=' pushed ">" value_list "</" "LoopOffset" ">" { $$ = $7; }
    | "<" "LoopOffset" "version" '=' pushed ">" "</" "LoopOffset" ">" { $$ = nullptr; }
    | "<" "LoopOffset" "version" '=' pushed "/>" { $$ = nullptr; }
    ;

grain:
      "<" "Grain" "version" '=' pushed ">" value_list "</" "Grain" ">" { $$ = $7; }
    | "<" "Grain" "version" '=' pushed ">" "</" "Grain" ">" { $$ = nullptr; }
    | "<" "Grain" "version" '=' pushed "/>" { $$ = nullptr; }
    ;

filter:
      "<" "Filter" "version" '=' pushed ">" value_list "</" "Filter" ">" { $$ = $7; }
    | "<" "Filter" "version" '=' pushed ">" "</" "Filter" ">" { $$ = nullptr; }
    | "<" "Filter" "version" '=' pushed "/>" { $$ = nullptr; }
    ;

fx_delay:
      "<" "FXDelay" "version" '=' pushed ">" value_list "</" "FXDelay" ">" { $$ = $7; }
    | "<" "FXDelay" "version" '=' pushed ">" "</" "FXDelay" ">" { $$ = nullptr; }
    | "<" "FXDelay" "version" '=' pushed "/>" { $$ = nullptr; }
    ;

fx_chorus:
      "<" "FXChorus" "version" '=' pushed ">" value_list "</" "FXChorus" ">" { $$ = $7; }
    | "<" "FXChorus" "version" '=' pushed ">" "</" "FXChorus" ">" { $$ = nullptr; }
    | "<" "FXChorus" "version" '=' pushed "/>" { $$ = nullptr; }
    ;

fx_flanger:
      "<" "FXFlanger" "version" '=' pushed ">" value_list "</" "FXFlanger" ">" { $$ = $7; }
    | "<" "FXFlanger" "version" '=' pushed ">" "</" "FXFlanger" ">" { $$ = nullptr; }
    | "<" "FXFlanger" "version" '=' pushed "/>" { $$ = nullptr; }
    ;

fx_phaser:
      "<" "FXPhaser" "version" '=' pushed ">" value_list "</" "FXPhaser" ">" { $$ = $7; }
    | "<" "FXPhaser" "version" '=' pushed ">" "</" "FXPhaser" ">" { $$ = nullptr; }
    | "<" "FXPhaser" "version" '=' pushed "/>" { $$ = nullptr; }
    ;

fx_reverb:
      "<" "FXReverb" "version" '=' pushed ">" value_list "</" "FXReverb" ">" { $$ = $7; }
    | "<" "FXReverb" "version" '=' pushed ">" "</" "FXReverb" ">" { $$ = nullptr; }
    | "<" "FXReverb" "version" '=' pushed "/>" { $$ = nullptr; }
    ;

fx_compressor:
      "<" "FXCompressor" "version" '=' pushed ">" value_list "</" "FXCompressor" ">" { $$ = $7; }
    | "<" "FXCompressor" "version" '=' pushed ">" "</" "FXCompressor" ">" { $$ = nullptr; }
    | "<" "FXCompressor" "version" '=' pushed "/>" { $$ = nullptr; }
    ;

fx_inverter:
      "<" "FXInverter" "version" '=' pushed ">" value_list "</" "FXInverter" ">" { $$ = $7; }
    | "<" "FXInverter" "version" '=' pushed ">" "</" "FXInverter" ">" { $$ = nullptr; }
    | "<" "FXInverter" "version" '=' pushed "/>" { $$ = nullptr; }
    ;

fx_lofi:
      "<" "FXLoFi" "version" '=' pushed ">" value_list "</" "FXLoFi" ">" { $$ = $7; }
    | "<" "FXLoFi" "version" '=' pushed ">" "</" "FXLoFi" ">" { $$ = nullptr; }
    | "<" "FXLoFi" "version" '=' pushed "/>" { $$ = nullptr; }
    ;

fx_shaper:
      "<" "FXShaper" "version" '=' pushed ">" value_list "</" "FXShaper" ">" { $$ = $7; }
    | "<" "FXShaper" "version" '=' pushed ">" "</" "FXShaper" ">" { $$ = nullptr; }
    | "<" "FXShaper" "version" '=' pushed "/>" { $$ = nullptr; }
    ;

fx_stereo:
      "<" "FXStereo" "version" '=' pushed ">" value_list "</" "FXStereo" ">" { $$ = $7; }
    | "<" "FXStereo" "version" '=' pushed ">" "</" "FXStereo" ">" { $$ = nullptr; }
    | "<" "FXStereo" "version" '=' pushed "/>" { $$ = nullptr; }
    ;

fx_distortion:
      "<" "FXDistortion" "version" '=' pushed ">" value_list "</" "FXDistortion" ">" { $$ = $7; }
    | "<" "FXDistortion" "version" '=' pushed ">" "</" "FXDistortion" ">" { $$ = nullptr; }
    | "<" "FXDistortion" "version" '=' pushed "/>" { $$ = nullptr; }
    ;

/* With content the list is followed by a filter whose list joins it; the
   forms without one stand "0.0" for the missing filter's version. */
fx_filter:
      "<" "FXFilter" "version" '=' pushed ">" value_list inner_filter "</" "FXFilter" ">"
      { $$ = LegacyValueList::Concat($7, $8); }
    | "<" "FXFilter" "version" '=' pushed ">" "</" "FXFilter" ">" { receiver.PushString("0.0"); $$ = nullptr; }
    | "<" "FXFilter" "version" '=' pushed "/>" { receiver.PushString("0.0"); $$ = nullptr; }
    ;

inner_filter: filter { if ($1 == nullptr) receiver.PushString("0.0"); $$ = $1; };

/* Without an index, index 0 goes under the version. */
start_criteria:
      start_criteria_head ">" value_list "</" "StartCriteria" ">" { $$ = $3; }
    | start_criteria_head ">" "</" "StartCriteria" ">" { $$ = nullptr; }
    | start_criteria_head "/>" { $$ = nullptr; }
    ;

start_criteria_head:
      "<" "StartCriteria" "version" '=' STRING { receiver.PushString("0"); receiver.PushString($5); }
    | "<" "StartCriteria" "index" '=' pushed "version" '=' pushed
    ;

/* Automation */

automation: "<" "Automation" ">" automation_sequence "</" "Automation" ">";

automation_sequence: automation_object | automation_object automation_sequence;

automation_object: automation_object_head "</" "AutObj" ">";

automation_object_head:
      "<" "AutObj" "version" '=' pushed ">" value_list
      { receiver.AddElement(LegacyLevelAutomation, LegacyKindParameters, $7); }
    ;

/* Module presets: exactly one element; the end tag notifies nothing. */

preset: preset_start preset_content "</" "OvSS_Preset" ">";

preset_start: "<" "OvSS_Preset" "version" '=' pushed ">" { receiver.OpenModulePreset(); };

preset_content:
      fx_compressor { receiver.AddElement(LegacyLevelPreset, LegacyKindCompressor, $1); }
    | fx_inverter { receiver.AddElement(LegacyLevelPreset, LegacyKindInverter, $1); }
    | fx_lofi { receiver.AddElement(LegacyLevelPreset, LegacyKindLoFi, $1); }
    | fx_shaper { receiver.AddElement(LegacyLevelPreset, LegacyKindShaper, $1); }
    | fx_stereo { receiver.AddElement(LegacyLevelPreset, LegacyKindStereo, $1); }
    | fx_filter { receiver.AddElement(LegacyLevelPreset, LegacyKindFxFilter, $1); }
    | fx_distortion { receiver.AddElement(LegacyLevelPreset, LegacyKindDistortion, $1); }
    | fx_delay { receiver.AddElement(LegacyLevelPreset, LegacyKindDelay, $1); }
    | fx_chorus { receiver.AddElement(LegacyLevelPreset, LegacyKindChorus, $1); }
    | fx_flanger { receiver.AddElement(LegacyLevelPreset, LegacyKindFlanger, $1); }
    | fx_phaser { receiver.AddElement(LegacyLevelPreset, LegacyKindPhaser, $1); }
    | fx_reverb { receiver.AddElement(LegacyLevelPreset, LegacyKindReverb, $1); }
    | grain { receiver.AddElement(LegacyLevelPreset, LegacyKindGrain, $1); }
    | filter { receiver.AddElement(LegacyLevelPreset, LegacyKindFilter, $1); }
    | int_mod { receiver.AddElement(LegacyLevelPreset, LegacyKindIntMod, $1); }
    | mod_table
    ;

/* Drum kits */

kit: kit_start slot_sequence kit_end;

kit_start:
      "<" "PercivoPatch" "name" '=' pushed "version" '=' pushed ">" { receiver.BeginKit(false); }
    | "<" "PercivoPatch" "name" '=' pushed "volume" '=' pushed "version" '=' pushed ">" { receiver.BeginKit(true); }
    ;

kit_end: "</" "PercivoPatch" ">" { receiver.EndKit(); };

slot_sequence: slot | slot_sequence slot;

slot: slot_start layer_sequence slot_end;

slot_start: "<" "SampleSlot" "index" '=' pushed kit_attributes ">" { receiver.BeginKitSlot($6); };

slot_end: "</" "SampleSlot" ">" { receiver.EndKitSlot(); };

kit_attributes:
      kit_attribute { $$ = receiver.CreateList($1); }
    | kit_attributes kit_attribute { $$ = LegacyValueList::Append($1, $2); }
    ;

kit_attribute:
      kit_attribute_name '=' STRING
      {
          receiver.PushString($1);
          receiver.PushString($3);
          $$ = receiver.MakePair();
      }
    ;

kit_attribute_name:
      "volume" { $$ = "volume"; }
    | "label" { $$ = "label"; }
    | "pan" { $$ = "pan"; }
    | "output" { $$ = "output"; }
    | "muteGroup" { $$ = "muteGroup"; }
    | "midiChannel" { $$ = "midiChannel"; }
    | "rootKey" { $$ = "rootKey"; }
    | "status" { $$ = "status"; }
    | "lowKey" { $$ = "lowKey"; }
    | "highKey" { $$ = "highKey"; }
    | "vattack" { $$ = "vattack"; }
    | "vhold" { $$ = "vhold"; }
    | "vdecay" { $$ = "vdecay"; }
    | "vsustain" { $$ = "vsustain"; }
    | "vrelease" { $$ = "vrelease"; }
    | "pdecay1" { $$ = "pdecay1"; }
    | "pdecay2" { $$ = "pdecay2"; }
    | "pbreak" { $$ = "pbreak"; }
    | "pamount" { $$ = "pamount"; }
    | "pitch" { $$ = "pitch"; }
    | "fxstart" { $$ = "fxstart"; }
    | "fxlength" { $$ = "fxlength"; }
    | "fxcount" { $$ = "fxcount"; }
    | "sstart" { $$ = "sstart"; }
    | "fxstartUnit" { $$ = "fxstartUnit"; }
    | "fxlengthUnit" { $$ = "fxlengthUnit"; }
    | "sstartUnit" { $$ = "sstartUnit"; }
    | "tuningUnit" { $$ = "tuningUnit"; }
    | "masterAmount" { $$ = "masterAmount"; }
    | "modPresetName" { $$ = "modPresetName"; }
    | "modSrc0" { $$ = "modSrc0"; }
    | "modDest0" { $$ = "modDest0"; }
    | "modAmt0" { $$ = "modAmt0"; }
    | "modSrc1" { $$ = "modSrc1"; }
    | "modDest1" { $$ = "modDest1"; }
    | "modAmt1" { $$ = "modAmt1"; }
    | "modSrc2" { $$ = "modSrc2"; }
    | "modDest2" { $$ = "modDest2"; }
    | "modAmt2" { $$ = "modAmt2"; }
    | "modSrc3" { $$ = "modSrc3"; }
    | "modDest3" { $$ = "modDest3"; }
    | "modAmt3" { $$ = "modAmt3"; }
    | "modSrc4" { $$ = "modSrc4"; }
    | "modDest4" { $$ = "modDest4"; }
    | "modAmt4" { $$ = "modAmt4"; }
    | "modSrc5" { $$ = "modSrc5"; }
    | "modDest5" { $$ = "modDest5"; }
    | "modAmt5" { $$ = "modAmt5"; }
    | "modSrc6" { $$ = "modSrc6"; }
    | "modDest6" { $$ = "modDest6"; }
    | "modAmt6" { $$ = "modAmt6"; }
    | "modSrc7" { $$ = "modSrc7"; }
    | "modDest7" { $$ = "modDest7"; }
    | "modAmt7" { $$ = "modAmt7"; }
    | "waveshaper" { $$ = "waveshaper"; }
    | "bitreduction" { $$ = "bitreduction"; }
    ;

layer_sequence: layer | layer_sequence layer;

layer:
      "<" layer_begin "file" '=' pushed "lowVelo" '=' pushed "highVelo" '=' pushed "layerVolume" '=' pushed layer_end
      { receiver.AddKitLayer(); }
    ;

layer_begin: "Sample" { receiver.BeginKitLayer(); };

layer_end: "/>" | ">" "</" "Sample" ">";

%%

int ParseLegacyPatch(LegacyPatchScanner& scanner, LegacyPatchReceiver& receiver)
{
    return legacypatchparse(scanner, receiver);
}
