/* The grammar of patch documents. Deterministic bottom-up parsing with one
   token of lookahead: every action runs as soon as the part it closes is
   complete (states with a single reduction reduce without reading a token),
   so heads are handled before their children, children before their
   element, and each element is handed to the receiver the moment its closing
   tag is read. There are no empty rules: optional children are spelt out as
   alternatives, and every head handler closes a head rule of its own. */

%code requires {
#include "formats/xml/XmlAttributes.h"

class XmlPatchReceiver;
}

%code {
#include "formats/xml/XmlParseScope.h"
#include "formats/xml/XmlPatchReceiver.h"
#include "formats/xml/XmlValues.h"

#include <cstring>

// The stacks start with 200 entries in the parse call's own frame and double
// up to 1000.
#define YYINITDEPTH 200
#define YYMAXDEPTH 1000
// Grown stacks are kept track of by the parse's scope, which frees them
// when a throw passes through the parser.
#define YYMALLOC XmlParseScope::AllocateStack
#define YYFREE XmlParseScope::FreeStack

namespace {

int xmlpatchlex(XMLPATCHSTYPE* value, XmlPatchReceiver& receiver)
{
    return receiver.NextToken(&value->text, &value->pair);
}

void xmlpatcherror(XmlPatchReceiver& receiver, const char* message)
{
    receiver.ReportParseError(std::strcmp(message, "memory exhausted") == 0 ? "parser stack overflow"
                                                                          : "parse error");
}

// Whether n more pairs fit the list; else reported, and the parse stops.
bool Fits(XmlPatchReceiver& receiver, const XmlAttributeList* list, std::size_t n)
{
    if (n <= XmlAttributeList::MostPairs - list->pairs.size())
        return true;
    receiver.ReportParseError("too many values in one element");
    receiver.Stop();
    return false;
}

// A list with the index as its tag and the version appended.
XmlAttributeList* Tagged(XmlAttributeList* list, const char* index, const char* version)
{
    list->SetTag(ParseXmlIndex(index));
    list->Add("version", version);
    return list;
}

XmlAttributeList* Versioned(XmlAttributeList* list, const char* version)
{
    list->Add("version", version);
    return list;
}

// A module kind's list: its parameters, its type (when it has one) and its
// version, with the kind's code as the tag.
XmlAttributeList* Kind(XmlAttributeList* list, int32_t code, const char* type, const char* version)
{
    list->SetTag(code);
    if (type != nullptr)
        list->Add("type", type);
    list->Add("version", version);
    return list;
}

// A target's or slice's list: its index, then its parameters.
XmlAttributeList* Indexed(const char* index, XmlAttributeList* list)
{
    XmlAttributeList* indexed = XmlAttributeList::NewWith(XmlAttribute::Make("index", index));
    return XmlAttributeList::Join(indexed, list);
}

} // namespace
}

%define api.pure full
%define api.prefix {xmlpatch}
%define api.token.prefix {Token}
%define parse.error simple
%expect 0
%param {XmlPatchReceiver& receiver}

%union {
    const char* text;
    XmlAttribute pair;
    XmlAttributeList* list;
}

%destructor { delete $$; } <list>

%token <text> STRING 258 "quoted value"
%token DECL_OPEN 259 "<?"
%token DECL_CLOSE 260 "?>"
%token OPEN 261 "<"
%token CLOSE 262 ">"
%token END_OPEN 263 "</"
%token EMPTY_CLOSE 264 "/>"
%token XML 265 "xml"
%token V2_BANK 266 "V2_Bank"
%token V2_PROGRAM 267 "V2_Program"
%token V2_CONTAINER 268 "V2_Container"
%token V2_GROUP 269 "V2_Group"
%token V2_ZONE 270 "V2_Zone"
%token V2_INTMOD 271 "V2_IntMod"
%token V2_EXTMOD 272 "V2_ExtMod"
%token UNUSED_273 273
%token V2_PRESET 274 "V2_Preset"
%token V2_EFFECT 275 "V2_Effect"
%token PROGRAMS 276 "Programs"
%token SLOTS 277 "Slots"
%token LOOP 278 "Loop"
%token NAME 279 "name"
%token INDEX 280 "index"
%token TYPE 281 "type"
%token GROUPIDX 282 "groupIdx"
%token VERSION 283 "version"
%token V 284 "V"
%token VALUE 285 "value"
%token PLAYPOSOFFSET 286 "PlayPosOffset"
%token LOOPOFFSET 287 "LoopOffset"
%token PLAYBACKMODE 288 "PlaybackMode"
%token STARTCRITERIA 289 "StartCriteria"
%token TARGETS 290 "Targets"
%token TARGET 291 "Target"
%token SLICES 292 "Slices"
%token SLICE 293 "Slice"
%token COMPRESSOR 294 "Compressor"
%token INVERTER 295 "Inverter"
%token LIMITER 296 "Limiter"
%token GAINER 297 "Gainer"
%token SURROUNDPANNER 298 "SurroundPanner"
%token LOFI 299 "LoFi"
%token SHAPER 300 "Shaper"
%token STEREO 301 "Stereo"
%token FILTER 302 "Filter"
%token DISTORTION 303 "Distortion"
%token DELAY 304 "Delay"
%token CHORUS 305 "Chorus"
%token SENDLEVELS 306 "SendLevels"
%token IRC 307 "IRC"
%token FLANGER 308 "Flanger"
%token PHASER 309 "Phaser"
%token REVERB 310 "Reverb"
%token POLYPHONY 311 "Polyphony"
%token VOICEGROUP 312 "VoiceGroup"
%token GROUPSTART 313 "GroupStart"
%token LFO 314 "LFO"
%token ENVELOPE 315 "Envelope"
%token ARPEGG 316 "Arpegg"
%token ENVFOLLOW 317 "EnvFollow"
%token GLIDE 318 "Glide"
%token MODTABLE 319 "ModTable"
%token GROUPS 320 "Groups"
%token ZONES 321 "Zones"
%token LOOPS 322 "Loops"
%token INTMODULATORS 323 "IntModulators"
%token EXTMODULATORS 324 "ExtModulators"
%token STATMODULATORS 325 "StatModulators"
%token GROUPINSERTFX 326 "GroupInsertFX"
%token PARAMETERS 327 "Parameters"
%token UNUSED_328 328
%token SAMPLE 329 "Sample"
%token PROGRAMINSERTFX 330 "ProgramInsertFX"
%token PROGRAMSENDFX 331 "ProgramSendFX"
%token FXCHAIN 332 "FXChain"
%token OUTPUT 333 "Output"
%token OUTPUTS 334 "Outputs"
%token OUTPUTSNEXTPLUGIN 335 "OutputsNextPlugin"
%token SCRIPT 336 "Script"
%token SCRIPTS 337 "Scripts"
%token AUTOMATION 338 "Automation"
%token AUTOBJ 339 "AutObj"
/* A whole parameter as the writers write it: the scanner's shortcut for the
   nine tokens of the parameter rule that end in "/>". */
%token <pair> PARAMETER 340 "parameter"

%type <pair> parameter
%type <list> vlist targets target_list target mod_kind modtable slice_list slice effect_kind

%start document

%%

/* Document and common pieces */

document: declaration top;

declaration: "<?" "xml" "version" '=' STRING "?>";

top: container | program | bank | preset | outputs;

parameter: PARAMETER
         | "<" "V" "name" '=' STRING "value" '=' STRING parameter_end { $$ = XmlAttribute::Make($5, $8); }
         ;

parameter_end: "/>" | ">" "</" "V" ">";

vlist: parameter { $$ = XmlAttributeList::NewWith($1); }
     | vlist parameter {
         if (!Fits(receiver, $1, 1)) {
             delete $1;
             YYABORT;
         }
         $$ = XmlAttributeList::Append($1, $2);
     }
     ;

parameter_block: "<" "Parameters" ">" vlist "</" "Parameters" ">" { receiver.ApplyElement(ElementParameters, $4); }
               | "<" "Parameters" ">" "</" "Parameters" ">"
               | "<" "Parameters" "/>"
               ;

effect_list: effect | effect_list effect;

/* Multi and outputs */

bank: bank_head parameter_block bank_children "</" "V2_Bank" ">" { receiver.EndBank(); receiver.PopContext(); };

bank_head: "<" "V2_Bank" "name" '=' STRING "version" '=' STRING ">" {
    receiver.BeginBank($5, $8);
    receiver.PushContext(ContextBank);
};

bank_children: scripts outputs outputs_next_plugin slots
             | scripts outputs slots
             | outputs outputs_next_plugin slots
             | outputs slots
             ;

outputs: outputs_open parameter_block "</" "Outputs" ">" { receiver.PopContext(); }
       | outputs_open parameter_block output_list "</" "Outputs" ">" { receiver.PopContext(); }
       | "<" "Outputs" "/>"
       | "<" "Outputs" ">" "</" "Outputs" ">"
       ;

outputs_open: "<" "Outputs" ">" { receiver.PushContext(ContextOutputs); };

output_list: output | output_list output;

outputs_next_plugin: outputs_next_plugin_open output_list "</" "OutputsNextPlugin" ">" { receiver.PopContext(); }
                   | "<" "OutputsNextPlugin" "/>"
                   | "<" "OutputsNextPlugin" ">" "</" "OutputsNextPlugin" ">"
                   ;

outputs_next_plugin_open: "<" "OutputsNextPlugin" ">" { receiver.PushContext(ContextOutputsNextPlugin); };

output_index: "<" "Output" "index" '=' STRING { receiver.BeginOutput(ParseXmlIndex($5)); };

output: output_index "name" '=' STRING "version" '=' STRING ">" vlist "</" "Output" ">" {
          $9->Add("name", $4);
          $9->Add("version", $7);
          receiver.ApplyElement(ElementOutput, $9);
      }
      | output_index "name" '=' STRING "version" '=' STRING ">" "<" "Parameters" ">" vlist "</" "Parameters" ">"
        fx_chain "</" "Output" ">" {
          $12->Add("name", $4);
          $12->Add("version", $7);
          receiver.ApplyElement(ElementOutput, $12);
      }
      ;

slots: slots_open container_list "</" "Slots" ">" { receiver.PopContext(); }
     | "<" "Slots" "/>"
     ;

slots_open: "<" "Slots" ">" { receiver.PushContext(ContextSlots); };

/* Right-recursive: each finished rack slot holds a stack entry until the
   list closes. */
container_list: container | container container_list;

/* Rack slots and instruments */

container: container_head parameter_block container_children "</" "V2_Container" ">" {
    receiver.EndRackSlot();
    receiver.PopContext();
};

container_head: "<" "V2_Container" "index" '=' STRING "name" '=' STRING "type" '=' STRING "version" '=' STRING ">" {
    receiver.BeginRackSlot($5, $8, $11, $14);
    receiver.PushContext(ContextRackSlot);
};

container_children: automation polyphony programs | polyphony programs;

programs: programs_open program_list "</" "Programs" ">" { receiver.PopContext(); }
        | "<" "Programs" "/>"
        ;

programs_open: "<" "Programs" ">" { receiver.PushContext(ContextPrograms); };

/* Right-recursive, as the rack slots. */
program_list: program | program program_list;

program: program_head parameter_block scripts program_children "</" "V2_Program" ">" {
    receiver.EndInstrument();
    receiver.PopContext();
};

/* The converter writes the single program of an instrument file with the
   rack slot's type attribute; the instrument has no type, so it is read and
   passed over. */
program_head: "<" "V2_Program" "index" '=' STRING "name" '=' STRING "version" '=' STRING ">" {
                receiver.BeginInstrument($5, $8, $11);
                receiver.PushContext(ContextInstrument);
            }
            | "<" "V2_Program" "index" '=' STRING "name" '=' STRING "type" '=' STRING "version" '=' STRING ">" {
                receiver.BeginInstrument($5, $8, $14);
                receiver.PushContext(ContextInstrument);
            }
            ;

program_children: automation polyphony program_insert_fx program_send_fx groups zones
                | polyphony program_insert_fx program_send_fx groups zones
                ;

scripts: scripts_open script_list "</" "Scripts" ">" { receiver.PopContext(); }
       | "<" "Scripts" "/>"
       | "<" "Scripts" ">" "</" "Scripts" ">"
       ;

scripts_open: "<" "Scripts" ">" { receiver.PushContext(ContextScripts); };

script_list: script | script_list script;

script: "<" "Script" "index" '=' STRING "version" '=' STRING ">" vlist "</" "Script" ">" {
    receiver.ApplyElement(ElementScript, Tagged($10, $5, $8));
};

automation: automation_open automation_list "</" "Automation" ">" { receiver.PopContext(); }
          | "<" "Automation" "/>"
          ;

automation_open: "<" "Automation" ">" { receiver.PushContext(ContextAutomation); };

automation_list: automation_object | automation_list automation_object;

automation_object: "<" "AutObj" "version" '=' STRING ">" vlist "</" "AutObj" ">" {
    receiver.ApplyElement(ElementAutomation, Versioned($7, $5));
};

polyphony: polyphony_open voice_group_list "</" "Polyphony" ">" { receiver.PopContext(); };

polyphony_open: "<" "Polyphony" ">" { receiver.PushContext(ContextPolyphony); };

voice_group_list: voice_group | voice_group_list voice_group;

voice_group: "<" "VoiceGroup" "index" '=' STRING "version" '=' STRING ">" vlist "</" "VoiceGroup" ">" {
    receiver.ApplyElement(ElementVoiceGroup, Tagged($10, $5, $8));
};

program_insert_fx: program_insert_fx_open effect_list "</" "ProgramInsertFX" ">" { receiver.PopContext(); }
                 | "<" "ProgramInsertFX" ">" "</" "ProgramInsertFX" ">"
                 | "<" "ProgramInsertFX" "/>"
                 ;

program_insert_fx_open: "<" "ProgramInsertFX" ">" { receiver.PushContext(ContextProgramInsertFx); };

program_send_fx: program_send_fx_open effect_list "</" "ProgramSendFX" ">" { receiver.PopContext(); }
               | "<" "ProgramSendFX" ">" "</" "ProgramSendFX" ">"
               | "<" "ProgramSendFX" "/>"
               ;

program_send_fx_open: "<" "ProgramSendFX" ">" { receiver.PushContext(ContextProgramSendFx); };

groups: "<" "Groups" ">" group_list "</" "Groups" ">"
      | "<" "Groups" ">" "</" "Groups" ">"
      | "<" "Groups" "/>"
      ;

group_list: group | group_list group;

zones: "<" "Zones" ">" zone_list "</" "Zones" ">"
     | "<" "Zones" ">" "</" "Zones" ">"
     | "<" "Zones" "/>"
     ;

zone_list: zone | zone_list zone;

/* Groups */

group: group_head parameter_block group_children "</" "V2_Group" ">" {
    receiver.EndGroup();
    receiver.PopContext();
};

group_head: "<" "V2_Group" "index" '=' STRING "name" '=' STRING "version" '=' STRING ">" {
    receiver.BeginGroup($5, $8, $11);
    receiver.PushContext(ContextGroup);
};

group_children: automation group_modules | group_modules;

group_modules: play_position_offset loop_offset group_start playback_mode group_insert_fx int_modulators
               ext_modulators
             | play_position_offset loop_offset "<" bare_start_criteria bare_criteria_then_playback_mode
               group_insert_fx int_modulators ext_modulators
             ;

/* The converter writes a group's start criteria without the GroupStart list
   around them: criteria without an index (each fills the group's first free
   slot) and empty ones with or without an index, which apply nothing. The
   playback mode closes the run; its "<" is shared with a further criteria,
   so the run is right-recursive behind that token. */
bare_criteria_then_playback_mode: "<" bare_start_criteria bare_criteria_then_playback_mode
                                | "<" playback_mode_body
                                ;

bare_start_criteria: "StartCriteria" "version" '=' STRING "/>"
                   | "StartCriteria" "index" '=' STRING "version" '=' STRING "/>"
                   | "StartCriteria" "version" '=' STRING ">" vlist "</" "StartCriteria" ">" {
                       $6->SetTag(UnindexedStartCriteria);
                       receiver.ApplyElement(ElementStartCriteria, Versioned($6, $4));
                   }
                   ;

play_position_offset: "<" "PlayPosOffset" "version" '=' STRING ">" vlist "</" "PlayPosOffset" ">" {
                        receiver.ApplyElement(ElementPlayPosOffset, Versioned($7, $5));
                    }
                    | "<" "PlayPosOffset" "version" '=' STRING "/>"
                    | "<" "PlayPosOffset" "version" '=' STRING ">" "</" "PlayPosOffset" ">"
                    ;

loop_offset: "<" "LoopOffset" "version" '=' STRING ">" vlist "</" "LoopOffset" ">" {
               receiver.ApplyElement(ElementLoopOffset, Versioned($7, $5));
           }
           | "<" "LoopOffset" "version" '=' STRING "/>"
           | "<" "LoopOffset" "version" '=' STRING ">" "</" "LoopOffset" ">"
           ;

playback_mode: "<" playback_mode_body;

playback_mode_body: "PlaybackMode" "version" '=' STRING ">" vlist "</" "PlaybackMode" ">" {
                      receiver.ApplyElement(ElementPlaybackMode, Versioned($6, $4));
                  }
                  | "PlaybackMode" "version" '=' STRING "/>"
                  | "PlaybackMode" "version" '=' STRING ">" "</" "PlaybackMode" ">"
                  ;

group_start: group_start_open start_criteria_list "</" "GroupStart" ">" { receiver.PopContext(); }
           | "<" "GroupStart" ">" "</" "GroupStart" ">"
           | "<" "GroupStart" "/>"
           ;

group_start_open: "<" "GroupStart" ">" { receiver.PushContext(ContextGroupStart); };

start_criteria_list: start_criteria | start_criteria_list start_criteria;

start_criteria: "<" "StartCriteria" "index" '=' STRING "version" '=' STRING ">" vlist "</" "StartCriteria" ">" {
    receiver.ApplyElement(ElementStartCriteria, Tagged($10, $5, $8));
};

group_insert_fx: group_insert_fx_open effect_list "</" "GroupInsertFX" ">" { receiver.PopContext(); }
               | "<" "GroupInsertFX" ">" "</" "GroupInsertFX" ">"
               | "<" "GroupInsertFX" "/>"
               ;

group_insert_fx_open: "<" "GroupInsertFX" ">" { receiver.PushContext(ContextGroupInsertFx); };

int_modulators: int_modulators_open int_mod_list "</" "IntModulators" ">" { receiver.PopContext(); }
              | "<" "IntModulators" ">" "</" "IntModulators" ">"
              | "<" "IntModulators" "/>"
              ;

int_modulators_open: "<" "IntModulators" ">" { receiver.PushContext(ContextIntModulators); };

int_mod_list: int_mod | int_mod_list int_mod;

ext_modulators: ext_modulators_open ext_mod_list "</" "ExtModulators" ">" { receiver.PopContext(); }
              | "<" "ExtModulators" ">" "</" "ExtModulators" ">"
              | "<" "ExtModulators" "/>"
              ;

ext_modulators_open: "<" "ExtModulators" ">" { receiver.PushContext(ContextExtModulators); };

ext_mod_list: ext_mod | ext_mod_list ext_mod;

/* Modulators */

targets: targets_open target_list "</" "Targets" ">" {
    receiver.PopContext();
    $$ = $2;
};

targets_open: "<" "Targets" ">" { receiver.PushContext(ContextTargets); };

target_list: target
           | target_list target {
               if (!Fits(receiver, $1, $2->pairs.size())) {
                   delete $1;
                   delete $2;
                   YYABORT;
               }
               $$ = XmlAttributeList::Join($1, $2);
           }
           ;

target: "<" "Target" "index" '=' STRING ">" vlist "</" "Target" ">" { $$ = Indexed($5, $7); };

/* Modulators the converter writes with their target among their own
   parameters have no Targets: they reach the loader with an empty target
   list. */
int_mod: "<" "V2_IntMod" "index" '=' STRING "version" '=' STRING ">" targets vlist mod_kind "</" "V2_IntMod" ">" {
           receiver.ApplyElement(ElementIntMod, $10, Tagged($11, $5, $8), $12);
       }
       | "<" "V2_IntMod" "index" '=' STRING "version" '=' STRING ">" vlist mod_kind "</" "V2_IntMod" ">" {
           receiver.ApplyElement(ElementIntMod, new XmlAttributeList, Tagged($10, $5, $8), $11);
       }
       ;

mod_kind: "<" "LFO" "type" '=' STRING "version" '=' STRING ">" vlist "</" "LFO" ">" { $$ = Kind($10, KindLfo, $5, $8); }
        | "<" "Envelope" "type" '=' STRING "version" '=' STRING ">" vlist "</" "Envelope" ">"
              { $$ = Kind($10, KindEnvelope, $5, $8); }
        | "<" "EnvFollow" "type" '=' STRING "version" '=' STRING ">" vlist "</" "EnvFollow" ">"
              { $$ = Kind($10, KindEnvFollow, $5, $8); }
        | "<" "Arpegg" "type" '=' STRING "version" '=' STRING ">" vlist "</" "Arpegg" ">"
              { $$ = Kind($10, KindArpegg, $5, $8); }
        | "<" "Glide" "type" '=' STRING "version" '=' STRING ">" vlist "</" "Glide" ">"
              { $$ = Kind($10, KindGlide, $5, $8); }
        ;

ext_mod: "<" "V2_ExtMod" "index" '=' STRING "version" '=' STRING ">" targets vlist "</" "V2_ExtMod" ">" {
           receiver.ApplyElement(ElementExtMod, $10, Tagged($11, $5, $8));
       }
       | "<" "V2_ExtMod" "index" '=' STRING "version" '=' STRING ">" targets vlist modtable "</" "V2_ExtMod" ">" {
           receiver.ApplyElement(ElementExtMod, $10, Tagged($11, $5, $8), $12);
       }
       | "<" "V2_ExtMod" "index" '=' STRING "version" '=' STRING ">" vlist "</" "V2_ExtMod" ">" {
           receiver.ApplyElement(ElementExtMod, new XmlAttributeList, Tagged($10, $5, $8));
       }
       | "<" "V2_ExtMod" "index" '=' STRING "version" '=' STRING ">" vlist modtable "</" "V2_ExtMod" ">" {
           receiver.ApplyElement(ElementExtMod, new XmlAttributeList, Tagged($10, $5, $8), $11);
       }
       ;

modtable: "<" "ModTable" "version" '=' STRING ">" vlist "</" "ModTable" ">" { $$ = Versioned($7, $5); };

/* Effects */

effect: "<" "V2_Effect" "index" '=' STRING "version" '=' STRING ">" vlist effect_kind "</" "V2_Effect" ">" {
    receiver.ApplyElement(ElementEffect, Tagged($10, $5, $8), $11);
};

effect_kind: "<" "Compressor" "version" '=' STRING ">" vlist "</" "Compressor" ">"
                 { $$ = Kind($7, KindCompressor, nullptr, $5); }
           | "<" "Limiter" "version" '=' STRING ">" vlist "</" "Limiter" ">"
                 { $$ = Kind($7, KindLimiter, nullptr, $5); }
           | "<" "Gainer" "version" '=' STRING ">" vlist "</" "Gainer" ">" { $$ = Kind($7, KindGainer, nullptr, $5); }
           | "<" "Inverter" "version" '=' STRING ">" vlist "</" "Inverter" ">"
                 { $$ = Kind($7, KindInverter, nullptr, $5); }
           | "<" "SurroundPanner" "version" '=' STRING ">" vlist "</" "SurroundPanner" ">"
                 { $$ = Kind($7, KindSurroundPanner, nullptr, $5); }
           | "<" "LoFi" "version" '=' STRING ">" vlist "</" "LoFi" ">" { $$ = Kind($7, KindLoFi, nullptr, $5); }
           | "<" "Distortion" "version" '=' STRING ">" vlist "</" "Distortion" ">"
                 { $$ = Kind($7, KindDistortion, nullptr, $5); }
           | "<" "Shaper" "version" '=' STRING ">" vlist "</" "Shaper" ">" { $$ = Kind($7, KindShaper, nullptr, $5); }
           | "<" "Stereo" "version" '=' STRING ">" vlist "</" "Stereo" ">" { $$ = Kind($7, KindStereo, nullptr, $5); }
           | "<" "Chorus" "version" '=' STRING ">" vlist "</" "Chorus" ">" { $$ = Kind($7, KindChorus, nullptr, $5); }
           | "<" "Flanger" "version" '=' STRING ">" vlist "</" "Flanger" ">"
                 { $$ = Kind($7, KindFlanger, nullptr, $5); }
           | "<" "Phaser" "version" '=' STRING ">" vlist "</" "Phaser" ">" { $$ = Kind($7, KindPhaser, nullptr, $5); }
           | "<" "Reverb" "version" '=' STRING ">" vlist "</" "Reverb" ">" { $$ = Kind($7, KindReverb, nullptr, $5); }
           | "<" "Delay" "version" '=' STRING ">" vlist "</" "Delay" ">" { $$ = Kind($7, KindDelay, nullptr, $5); }
           | "<" "SendLevels" "version" '=' STRING ">" vlist "</" "SendLevels" ">"
                 { $$ = Kind($7, KindSendLevels, nullptr, $5); }
           | "<" "IRC" "version" '=' STRING ">" vlist "</" "IRC" ">" { $$ = Kind($7, KindConvolution, nullptr, $5); }
           | "<" "Filter" "type" '=' STRING "version" '=' STRING ">" vlist "</" "Filter" ">"
                 { $$ = Kind($10, KindFilter, $5, $8); }
           ;

fx_chain: "<" "FXChain" ">" effect_list "</" "FXChain" ">"
        | "<" "FXChain" ">" "</" "FXChain" ">"
        | "<" "FXChain" "/>"
        ;

/* Zones */

/* The converter writes zones without slices. */
zone: zone_head parameter_block loops sample slices "</" "V2_Zone" ">" {
        receiver.EndZone();
        receiver.PopContext();
    }
    | zone_head parameter_block loops sample "</" "V2_Zone" ">" {
        receiver.EndZone();
        receiver.PopContext();
    }
    ;

zone_head: "<" "V2_Zone" "index" '=' STRING "groupIdx" '=' STRING "version" '=' STRING ">" {
    receiver.BeginZone($5, $8, $11);
    receiver.PushContext(ContextZone);
};

loops: loops_open loop_list "</" "Loops" ">" { receiver.PopContext(); }
     | "<" "Loops" ">" "</" "Loops" ">"
     | "<" "Loops" "/>"
     ;

loops_open: "<" "Loops" ">" { receiver.PushContext(ContextLoops); };

loop_list: loop | loop_list loop;

loop: "<" "Loop" "index" '=' STRING "version" '=' STRING ">" vlist "</" "Loop" ">" {
    receiver.ApplyElement(ElementLoop, Tagged($10, $5, $8));
};

sample: "<" "Sample" ">" vlist "</" "Sample" ">" { receiver.ApplyElement(ElementSample, $4); };

slices: slices_open slice_list "</" "Slices" ">" {
          receiver.ApplyElement(ElementSlices, $2);
          receiver.PopContext();
      }
      | "<" "Slices" "/>"
      | "<" "Slices" ">" "</" "Slices" ">"
      ;

slices_open: "<" "Slices" ">" { receiver.PushContext(ContextSlices); };

slice_list: slice
          | slice_list slice {
              if (!Fits(receiver, $1, $2->pairs.size())) {
                  delete $1;
                  delete $2;
                  YYABORT;
              }
              $$ = XmlAttributeList::Join($1, $2);
          }
          ;

slice: "<" "Slice" "index" '=' STRING ">" vlist "</" "Slice" ">" { $$ = Indexed($5, $7); };

/* Presets */

preset: preset_head preset_body "</" "V2_Preset" ">";

preset_head: "<" "V2_Preset" "version" '=' STRING ">" { receiver.BeginPreset($5); };

preset_body: playback_mode
           | int_mod
           | effect
           | modtable { receiver.ApplyElement(ElementPresetModTable, $1); }
           | fx_chain
           | script
           ;

%%

int XmlPatchReceiver::Parse()
{
    XmlParseScope scope;
    try {
        return xmlpatchparse(*this);
    } catch (...) {
        scope.FreeAll();
        throw;
    }
}
