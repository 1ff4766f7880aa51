/* The grammar of script texts: an LALR(1) automaton over the scanner's
   tokens whose actions call the Script's builders. Statement lists and the
   list of callbacks are right-recursive, so every line of an open list
   keeps one stack entry until the list ends; the stacks start with 200
   entries and double up to 2000 (a body of some 2000 lines, ifs nested
   some 400 deep), and a text that needs more is refused as a stack
   overflow. So is an expression tree deeper than 1000 levels:
   left-associative chains reduce as they go and would otherwise grow trees
   without bound, which the evaluators and destructors walk by recursion on
   whatever thread runs the callback. The first syntax error stops the parse: an error rule that
   applies gives its own message, which replaces the general one. */

%code requires {
#include "script/Script.h"

union ScriptParserValue {
    int32_t number;
    // A name the scanner keeps listed until it is released.
    char* name;
    // A literal's text, owned by whoever receives it.
    char* literal;
    ScriptCallback* callback;
    ScriptStatement* statement;
    ScriptExpression* expression;
    ScriptStringExpression* text;
    ScriptParameter* parameter;
};
}

%code {
#include "script/ScriptLexer.h"
#include "script/ScriptParser.h"

#include <cstring>

#define YYINITDEPTH 200
#define YYMAXDEPTH 2000

// The deepest expression tree the evaluators walk.
constexpr int32_t ExpressionDepthLimit = 1000;

// An error rule: its message (or the general one after the scanner failed)
// replaces the general report, and the parse stops.
#define STOP(message)                                                                                          \
    do {                                                                                                       \
        script.ReportParseError(script.ScanFailed() ? "parse error" : (message));                               \
        YYABORT;                                                                                               \
    } while (0)

// A tree too deep ends the parse as the stack overflow would.
#define BOUNDED(node)                                                                                          \
    if ((node) != nullptr && (node)->depth > ExpressionDepthLimit)                                             \
        YYNOMEM;

#define RELEASE(name) script.ReleaseName(name)

static_assert(ScriptLexer::StringToken == 258 && ScriptLexer::NumberToken == 261);

namespace {

int scriptparselex(SCRIPTPARSESTYPE* value, Script& script)
{
    TokenValue token;
    int code = script.ReadToken(&token);
    switch (code) {
    case TOK_STRING:
        value->literal = token.text;
        break;
    case TOK_NUMBER:
        value->number = token.number;
        break;
    case TOK_INT_VAR:
    case TOK_INT_ARRAY:
    case TOK_NAME:
    case TOK_STRING_VAR:
    case TOK_STRING_ARRAY:
        value->name = token.text;
        break;
    default:
        break;
    }
    return code;
}

void scriptparseerror(Script& script, const char* message)
{
    script.ReportParseError(std::strcmp(message, "memory exhausted") == 0 ? "parser stack overflow" : "parse error");
}

} // namespace
}

%define api.pure full
%define api.prefix {scriptparse}
%define api.value.type {ScriptParserValue}
%define parse.error simple
%expect 0
%lex-param {Script& script}
%parse-param {Script& script}

%token <literal> TOK_STRING 258 "string literal"
%token <name> TOK_INT_VAR 259 "integer variable"
%token <name> TOK_INT_ARRAY 260 "integer array"
%token <number> TOK_NUMBER 261 "number"
%token <name> TOK_NAME 262 "name"
%token <name> TOK_STRING_VAR 263 "string variable"
%token <name> TOK_STRING_ARRAY 264 "string array"
%token TOK_NEWLINE 265 "line end"
%token TOK_ON 266 "on"
%token TOK_END 267 "end"
%token TOK_NOTE 268 "note"
%token TOK_RELEASE 269 "release"
%token TOK_CONTROLLER 270 "controller"
%token TOK_UI_CONTROL 271 "ui_control"
%token TOK_INIT 272 "init"
%token TOK_MIDI_IN 273 "midi_in"
%token TOK_RPN 274 "rpn"
%token TOK_NRPN 275 "nrpn"
%token TOK_IF 276 "if"
%token TOK_ELSE 277 "else"
%token TOK_SELECT 278 "select"
%token TOK_CASE 279 "case"
%token TOK_TO 280 "to"
%token TOK_FUNCTION 281 "function"
%token TOK_CALL 282 "call"
%token TOK_ALIAS 283 "alias"
%token TOK_NOT 284 "not"
%token TOK_GE 285 ">="
%token TOK_LE 286 "<="
%token TOK_AND 287 "and"
%token TOK_OR 288 "or"
%token TOK_ASSIGN 289 ":="
%token TOK_ALLOW_GROUP 290 "allow_group"
%token TOK_DISALLOW_GROUP 291 "disallow_group"
%token TOK_IGNORE_EVENT 292 "ignore_event"
%token TOK_IN_RANGE 293 "in_range"
%token TOK_INC 294 "inc"
%token TOK_DEC 295 "dec"
%token TOK_PLAY_NOTE 296 "play_note"
%token TOK_DECLARE 297 "declare"
%token TOK_MAKE_PERSISTENT 298 "make_persistent"
%token TOK_READ_PERSISTENT_VAR 299 "_read_persistent_var"
%token TOK_MOD 300 "mod"
%token TOK_RANDOM 301 "random"
%token TOK_EVENT_STATUS 302 "event_status"
%token TOK_MESSAGE 303 "message"
%token TOK_CHANGE_TUNE 304 "change_tune"
%token TOK_CHANGE_VOL 305 "change_vol"
%token TOK_CHANGE_PAN 306 "change_pan"
%token TOK_CHANGE_NOTE 307 "change_note"
%token TOK_CHANGE_VELO 308 "change_velo"
%token TOK_UI_BUTTON 309 "ui_button"
%token TOK_UI_KNOB 310 "ui_knob"
%token TOK_UI_MENU 311 "ui_menu"
%token TOK_ADD_MENU_ITEM 312 "add_menu_item"
%token TOK_ADD_TEXT_LINE 313 "add_text_line"
%token TOK_SET_TEXT 314 "set_text"
%token TOK_MOVE_CONTROL 315 "move_control"
%token TOK_SET_KNOB_LABEL 316 "set_knob_label"
%token TOK_SET_KNOB_UNIT 317 "set_knob_unit"
%token TOK_UI_VALUE_EDIT 318 "ui_value_edit"
%token TOK_UI_LABEL 319 "ui_label"
%token TOK_UI_TABLE 320 "ui_table"
%token TOK_CONST 321 "const"
%token TOK_EXIT 322 "exit"
%token TOK_BIT_AND 323 ".and."
%token TOK_BIT_OR 324 ".or."
%token TOK_BIT_NOT 325 ".not."
%token TOK_WAIT 326 "wait"
%token TOK_WHILE 327 "while"
%token TOK_POLYPHONIC 328 "polyphonic"
%token TOK_SET_EVENT_MARK 329 "set_event_mark"
%token TOK_SET_EVENT_PAR 330 "set_event_par"
%token TOK_SET_KILL_PRIORITY 331 "set_kill_priority"
%token TOK_BY_MARKS 332 "by_marks"
%token TOK_FADE_IN 333 "fade_in"
%token TOK_FADE_OUT 334 "fade_out"
%token TOK_SORT 335 "sort"
%token TOK_SEARCH 336 "search"
%token TOK_SH_LEFT 337 "sh_left"
%token TOK_SH_RIGHT 338 "sh_right"
%token TOK_NOTE_OFF 339 "note_off"
%token TOK_NOTE_OFF_NO_CB 340 "note_off_no_cb"
%token TOK_NUM_ELEMENTS 341 "num_elements"
%token TOK_ABS 342 "abs"
%token TOK_FIND_GROUP 343 "find_group"
%token TOK_GROUP_NAME 344 "group_name"
%token TOK_ARRAY_EQUAL 345 "array_equal"
%token TOK_IGNORE_CONTROLLER 346 "ignore_controller"
%token TOK_SET_CONTROLLER 347 "set_controller"
%token TOK_SET_RPN 348 "set_rpn"
%token TOK_SET_NRPN 349 "set_nrpn"
%token TOK_DONT_USE_MACHINE_MODE 350 "dont_use_machine_mode"
%token TOK_CHANGE_TIME_WITH_PITCH 351 "change_time_with_pitch"
%token TOK_MAKE_PERFVIEW 352 "make_perfview"
%token TOK_LSB 353 "lsb"
%token TOK_MSB 354 "msb"
%token TOK_SET_CONDITION 355 "SET_CONDITION"
%token TOK_RESET_CONDITION 356 "RESET_CONDITION"
%token TOK_USE_CODE_IF 357 "USE_CODE_IF"
%token TOK_USE_CODE_IF_NOT 358 "USE_CODE_IF_NOT"
%token TOK_END_USE_CODE 359 "END_USE_CODE"
%token TOK_IGNORE_MIDI 360 "ignore_midi"
%token TOK_SET_MIDI 361 "set_midi"
%token TOK_REDIRECT_MIDI 362 "redirect_midi"
%token TOK_REDIRECT_OUTPUT 363 "_redirect_output"
%token TOK_DELAY_EVENT_FOR_LOADING_SLOTS 364 "_delay_event_for_loading_slots"
%token TOK_NUM_SLICES 365 "_num_slices"
%token TOK_SLICE_START 366 "_slice_start"
%token TOK_SLICE_LENGTH 367 "_slice_length"
%token TOK_SLICE_IDX_LOOP_START 368 "_slice_idx_loop_start"
%token TOK_SLICE_IDX_LOOP_END 369 "_slice_idx_loop_end"
%token TOK_SLICE_LOOP_COUNT 370 "_slice_loop_count"
%token TOK_RESET_RLS_TRIG_COUNTER 371 "_reset_rls_trig_counter"
%token TOK_WILL_NEVER_TERMINATE 372 "_will_never_terminate"
%token TOK_GET_ENGINE_PAR 373 "_get_engine_par"
%token TOK_SET_ENGINE_PAR 374 "_set_engine_par"
%token TOK_LOAD_IR_SAMPLE 375 "_load_ir_sample"
%token TOK_GET_ENGINE_PAR_M 376 "_get_engine_par_m"
%token TOK_SET_ENGINE_PAR_M 377 "_set_engine_par_m"
%token TOK_LOAD_IR_SAMPLE_M 378 "_load_ir_sample_m"
%token TOK_GET_FOLDER 379 "_get_folder"
%token TOK_GET_ENGINE_PAR_DISP 380 "_get_engine_par_disp"
%token TOK_GET_ENGINE_PAR_DISP_M 381 "_get_engine_par_disp_m"
%token TOK_LOAD_PATCH 382 "_load_patch"
%token TOK_UNLOAD_SLOT 383 "_unload_slot"
%token TOK_RESET_ENGINE 384 "_reset_engine"
%token TOK_UMINUS 385

%left TOK_OR
%left TOK_AND
%precedence TOK_NOT
%left TOK_BIT_OR
%left TOK_BIT_AND
%left '&'
%left '+' '-'
%left '*' '/' TOK_MOD
%precedence TOK_BIT_NOT TOK_UMINUS

%destructor { delete[] $$; } <literal>

%type <callback> release_callback release_head controller_callback controller_head
%type <callback> ui_control_callback ui_control_head note_callback note_head init_callback init_head
%type <callback> midi_in_callback midi_in_head rpn_callback rpn_head nrpn_callback nrpn_head
%type <callback> function_head function_definition
%type <statement> statements statement assignment string_assignment declaration call_statement
%type <statement> conditional_code set_condition_statement reset_condition_statement
%type <statement> case_clause case_clauses select_statement if_statement while_statement
%type <statement> add_menu_item_statement add_text_line_statement set_text_statement set_knob_label_statement
%type <statement> set_knob_unit_statement move_control_statement allow_group_statement disallow_group_statement
%type <statement> ignore_event_statement machine_mode_statement reset_rls_trig_counter_statement
%type <statement> will_never_terminate_statement exit_statement inc_statement make_persistent_statement
%type <statement> read_persistent_statement dec_statement play_note_statement wait_statement message_statement
%type <statement> change_tune_statement change_vol_statement change_note_statement change_velo_statement
%type <statement> change_pan_statement set_event_mark_statement set_event_par_statement
%type <statement> set_kill_priority_statement fade_out_statement fade_in_statement note_off_statement
%type <statement> note_off_no_cb_statement sort_statement ignore_controller_statement set_controller_statement
%type <statement> ignore_midi_statement set_midi_statement redirect_midi_statement redirect_output_statement
%type <statement> delay_event_statement set_rpn_statement set_nrpn_statement set_engine_par_statement
%type <statement> set_engine_par_m_statement load_ir_sample_statement load_ir_sample_m_statement
%type <statement> load_patch_statement reset_engine_statement unload_slot_statement make_perfview_statement
%type <statement> play_note_call get_engine_par_call get_engine_par_m_call
%type <parameter> parameter parameters
%type <expression> argument arguments initializers expression condition
%type <text> string_expression

%start script_text

%%

/* The rules keep their numbers: each stands where the grammar's numbering
   puts it, so rule n of the generated automaton is rule n of the language,
   which the tests check rule by rule. */

script_text:
    top_items
    ;

top_items:
    top_item
  | top_item top_items
    ;

top_item:
    note_callback { script.AppendCallback($1); }
  | release_callback { script.AppendCallback($1); }
  | controller_callback { script.AppendCallback($1); }
  | ui_control_callback { script.AppendCallback($1); }
  | init_callback { script.AppendCallback($1); }
  | midi_in_callback { script.AppendCallback($1); }
  | rpn_callback { script.AppendCallback($1); }
  | nrpn_callback { script.AppendCallback($1); }
  | function_definition { script.AppendCallback($1); }
  | TOK_NEWLINE
    ;

release_callback:
    release_head statements TOK_END TOK_ON TOK_NEWLINE { $$ = script.EndCallback($1, $2); }
  | release_head error { STOP("statement(s) expected"); }
  | release_head statements error { STOP("'end on' expected"); }
  | release_head statements TOK_END error { STOP("'end on' expected"); }
  | release_head statements TOK_END TOK_ON error { STOP("newline expected"); }
    ;

release_head:
    TOK_ON TOK_RELEASE { $$ = script.BeginCallback('r', nullptr); }
    ;

controller_callback:
    controller_head statements TOK_END TOK_ON TOK_NEWLINE { $$ = script.EndCallback($1, $2); }
  | controller_head error { STOP("statement(s) expected"); }
  | controller_head statements error { STOP("'end on' expected"); }
  | controller_head statements TOK_END error { STOP("'end on' expected"); }
  | controller_head statements TOK_END TOK_ON error { STOP("newline expected"); }
    ;

controller_head:
    TOK_ON TOK_CONTROLLER { $$ = script.BeginCallback('c', nullptr); }
    ;

ui_control_callback:
    ui_control_head statements TOK_END TOK_ON TOK_NEWLINE { $$ = script.EndCallback($1, $2); }
  | ui_control_head error { STOP("statement(s) expected"); }
  | ui_control_head statements error { STOP("'end on' expected"); }
  | ui_control_head statements TOK_END error { STOP("'end on' expected"); }
  | ui_control_head statements TOK_END TOK_ON error { STOP("newline expected"); }
    ;

ui_control_head:
    TOK_ON TOK_UI_CONTROL '(' TOK_INT_VAR ')' { $$ = script.BeginCallback('u', $4); RELEASE($4); }
  | TOK_ON TOK_UI_CONTROL '(' TOK_INT_ARRAY ')' { $$ = script.BeginCallback('u', $4); RELEASE($4); }
    ;

note_callback:
    note_head statements TOK_END TOK_ON TOK_NEWLINE { $$ = script.EndCallback($1, $2); }
  | note_head error { STOP("statement(s) expected"); }
  | note_head statements error { STOP("'end on' expected"); }
  | note_head statements TOK_END error { STOP("'end on' expected"); }
  | note_head statements TOK_END TOK_ON error { STOP("newline expected"); }
    ;

note_head:
    TOK_ON TOK_NOTE { $$ = script.BeginCallback('n', nullptr); }
    ;

init_callback:
    init_head statements TOK_END TOK_ON TOK_NEWLINE { $$ = script.EndCallback($1, $2); }
  | init_head error { STOP("statement(s) expected"); }
  | init_head statements error { STOP("'end on' expected"); }
  | init_head statements TOK_END error { STOP("'end on' expected"); }
  | init_head statements TOK_END TOK_ON error { STOP("newline expected"); }
    ;

init_head:
    TOK_ON TOK_INIT { $$ = script.BeginCallback('i', nullptr); }
    ;

midi_in_callback:
    midi_in_head statements TOK_END TOK_ON TOK_NEWLINE { $$ = script.EndCallback($1, $2); }
  | midi_in_head error { STOP("statement(s) expected"); }
  | midi_in_head statements error { STOP("'end on' expected"); }
  | midi_in_head statements TOK_END error { STOP("'end on' expected"); }
  | midi_in_head statements TOK_END TOK_ON error { STOP("newline expected"); }
    ;

midi_in_head:
    TOK_ON TOK_MIDI_IN { $$ = script.BeginCallback('m', nullptr); }
    ;

rpn_callback:
    rpn_head statements TOK_END TOK_ON TOK_NEWLINE { $$ = script.EndCallback($1, $2); }
  | rpn_head error { STOP("statement(s) expected"); }
  | rpn_head statements error { STOP("'end on' expected"); }
  | rpn_head statements TOK_END error { STOP("'end on' expected"); }
  | rpn_head statements TOK_END TOK_ON error { STOP("newline expected"); }
    ;

rpn_head:
    TOK_ON TOK_RPN { $$ = script.BeginCallback('R', nullptr); }
    ;

nrpn_callback:
    nrpn_head statements TOK_END TOK_ON TOK_NEWLINE { $$ = script.EndCallback($1, $2); }
  | nrpn_head error { STOP("statement(s) expected"); }
  | nrpn_head statements error { STOP("'end on' expected"); }
  | nrpn_head statements TOK_END error { STOP("'end on' expected"); }
  | nrpn_head statements TOK_END TOK_ON error { STOP("newline expected"); }
    ;

nrpn_head:
    TOK_ON TOK_NRPN { $$ = script.BeginCallback('N', nullptr); }
    ;

statements:
    statement { $$ = $1; }
  | statement statements { $$ = script.JoinStatements($1, $2); }
    ;

statement:
    assignment
  | string_assignment
  | declaration
  | add_menu_item_statement
  | add_text_line_statement
  | set_text_statement
  | set_knob_label_statement
  | set_knob_unit_statement
  | move_control_statement
  | if_statement
  | while_statement
  | allow_group_statement
  | disallow_group_statement
  | ignore_event_statement
  | machine_mode_statement
  | reset_rls_trig_counter_statement
  | will_never_terminate_statement
  | exit_statement
  | call_statement
  | inc_statement
  | make_persistent_statement
  | read_persistent_statement
  | dec_statement
  | play_note_statement
  | wait_statement
  | select_statement
  | message_statement
  | change_tune_statement
  | change_vol_statement
  | change_note_statement
  | change_velo_statement
  | change_pan_statement
  | set_event_mark_statement
  | set_event_par_statement
  | set_kill_priority_statement
  | fade_out_statement
  | fade_in_statement
  | note_off_statement
  | note_off_no_cb_statement
  | sort_statement
  | ignore_controller_statement
  | set_controller_statement
  | ignore_midi_statement
  | set_midi_statement
  | redirect_midi_statement
  | redirect_output_statement
  | delay_event_statement
  | set_rpn_statement
  | set_nrpn_statement
  | set_condition_statement
  | reset_condition_statement
  | conditional_code
  | set_engine_par_statement
  | set_engine_par_m_statement
  | load_ir_sample_statement
  | load_ir_sample_m_statement
  | load_patch_statement
  | reset_engine_statement
  | unload_slot_statement
  | make_perfview_statement
  | TOK_NEWLINE { $$ = nullptr; }
    ;

parameter:
    TOK_INT_VAR { $$ = script.BuildParameter($1, 0); RELEASE($1); }
  | TOK_ALIAS TOK_INT_VAR { $$ = script.BuildParameter($2, 1); RELEASE($2); }
  | TOK_ALIAS TOK_INT_ARRAY { $$ = script.BuildParameter($2, 1); RELEASE($2); }
  | TOK_ALIAS TOK_STRING_VAR { $$ = script.BuildParameter($2, 1); RELEASE($2); }
  | TOK_ALIAS TOK_STRING_ARRAY { $$ = script.BuildParameter($2, 1); RELEASE($2); }
  | TOK_INT_ARRAY error { STOP("'alias' required for array arguments"); }
  | TOK_STRING_VAR error { STOP("'alias' required for string arguments"); }
  | TOK_STRING_ARRAY error { STOP("'alias' required for string array arguments"); }
    ;

parameters:
    parameter { $$ = $1; }
  | parameters ',' parameter { $$ = script.JoinParameters($1, $3); }
    ;

function_head:
    TOK_FUNCTION TOK_NAME { $$ = script.BeginFunction($2); RELEASE($2); }
    ;

function_definition:
    function_head '(' parameters ')' statements TOK_END TOK_FUNCTION TOK_NEWLINE
        { $$ = script.EndFunction($1, $3, $5); }
  | function_head '(' ')' statements TOK_END TOK_FUNCTION TOK_NEWLINE { $$ = script.EndFunction($1, nullptr, $4); }
    ;

argument:
    expression { $$ = $1; }
  | TOK_INT_ARRAY { $$ = script.BuildVariableRead($1, nullptr, true); RELEASE($1); }
  | TOK_STRING_VAR { $$ = script.BuildVariableRead($1, nullptr, true); RELEASE($1); }
  | TOK_STRING_ARRAY { $$ = script.BuildVariableRead($1, nullptr, true); RELEASE($1); }
    ;

arguments:
    argument { $$ = $1; }
  | arguments ',' argument { $$ = script.AppendExpression($1, $3); }
    ;

call_statement:
    TOK_CALL TOK_NAME '(' arguments ')' TOK_NEWLINE { $$ = script.BuildCommand('F', $2, $4, nullptr); RELEASE($2); }
  | TOK_CALL TOK_NAME '(' ')' TOK_NEWLINE { $$ = script.BuildCommand('F', $2, nullptr, nullptr); RELEASE($2); }
    ;

conditional_code:
    TOK_USE_CODE_IF '(' TOK_NAME ')' statements TOK_END_USE_CODE
        {
            if (script.TestCondition($3) == 0) {
                script.DiscardStatements($5);
                $$ = nullptr;
            } else {
                $$ = $5;
            }
        }
  | TOK_USE_CODE_IF_NOT '(' TOK_NAME ')' statements TOK_END_USE_CODE
        {
            if (script.TestCondition($3) == 1) {
                script.DiscardStatements($5);
                $$ = nullptr;
            } else {
                $$ = $5;
            }
        }
    ;

set_condition_statement:
    TOK_SET_CONDITION '(' TOK_NAME ')' { script.SetCondition($3); $$ = nullptr; }
    ;

reset_condition_statement:
    TOK_RESET_CONDITION '(' TOK_NAME ')' { script.ResetCondition($3); $$ = nullptr; }
    ;

sort_statement:
    TOK_SORT '(' TOK_INT_ARRAY ',' expression ')' TOK_NEWLINE
        { $$ = script.BuildCommand('O', $3, nullptr, $5); RELEASE($3); }
    ;

fade_out_statement:
    TOK_FADE_OUT '(' expression ',' expression ',' expression ')' TOK_NEWLINE { $$ = script.BuildFadeOut($3, $5, $7); }
    ;

note_off_statement:
    TOK_NOTE_OFF '(' expression ')' TOK_NEWLINE { $$ = script.BuildCommand('X', nullptr, $3, nullptr); }
    ;

note_off_no_cb_statement:
    TOK_NOTE_OFF_NO_CB '(' expression ')' TOK_NEWLINE
        { $$ = script.BuildCommand('X', nullptr, $3, script.BuildConstant(1)); }
    ;

fade_in_statement:
    TOK_FADE_IN '(' expression ',' expression ')' TOK_NEWLINE { $$ = script.BuildFadeIn($3, $5); }
    ;

set_event_mark_statement:
    TOK_SET_EVENT_MARK '(' expression ',' expression ')' TOK_NEWLINE { $$ = script.BuildCommand('S', nullptr, $3, $5); }
    ;

set_event_par_statement:
    TOK_SET_EVENT_PAR '(' expression ',' expression ',' expression ')' TOK_NEWLINE
        { $$ = script.BuildSetEventPar($3, $5, $7); }
    ;

set_kill_priority_statement:
    TOK_SET_KILL_PRIORITY '(' expression ',' expression ')' TOK_NEWLINE
        { $$ = script.BuildCommand('k', nullptr, $3, $5); }
    ;

set_engine_par_statement:
    TOK_SET_ENGINE_PAR '(' expression ',' expression ',' expression ',' expression ',' expression ')' TOK_NEWLINE
        { $$ = script.BuildSetEnginePar($3, $5, $7, $9, $11); }
    ;

set_engine_par_m_statement:
    TOK_SET_ENGINE_PAR_M '(' expression ',' expression ',' expression ',' expression ',' expression ')' TOK_NEWLINE
        { $$ = script.BuildSetEngineParMulti($3, $5, $7, $9, $11); }
    ;

load_ir_sample_statement:
    TOK_LOAD_IR_SAMPLE '(' string_expression ',' expression ',' expression ')' TOK_NEWLINE
        { $$ = script.BuildLoadIrSample($3, $5, $7); }
    ;

load_ir_sample_m_statement:
    TOK_LOAD_IR_SAMPLE_M '(' string_expression ',' expression ',' expression ',' expression ')' TOK_NEWLINE
        { $$ = script.BuildLoadIrSampleMulti($3, $5, $7, $9); }
    ;

load_patch_statement:
    TOK_LOAD_PATCH '(' string_expression ',' expression ')' TOK_NEWLINE { $$ = script.BuildLoadPatch($3, $5); }
    ;

unload_slot_statement:
    TOK_UNLOAD_SLOT '(' expression ')' TOK_NEWLINE { $$ = script.BuildCommand('U', nullptr, $3, nullptr); }
    ;

reset_engine_statement:
    TOK_RESET_ENGINE '(' expression ')' TOK_NEWLINE { $$ = script.BuildCommand('R', nullptr, $3, nullptr); }
    ;

assignment:
    TOK_INT_VAR TOK_ASSIGN expression TOK_NEWLINE { $$ = script.BuildCommand('a', $1, nullptr, $3); RELEASE($1); }
  | TOK_INT_ARRAY '[' expression ']' TOK_ASSIGN expression TOK_NEWLINE
        { $$ = script.BuildCommand('a', $1, $3, $6); RELEASE($1); }
  | TOK_INT_VAR error { STOP("':=' expected"); }
  | TOK_INT_VAR TOK_ASSIGN expression error { STOP("newline expected"); }
  | TOK_INT_ARRAY error { STOP("'[' expected"); }
  | TOK_INT_ARRAY '[' expression error { STOP("']' expected"); }
  | TOK_INT_ARRAY '[' expression ']' error { STOP("':=' expected"); }
  | TOK_INT_ARRAY '[' expression ']' TOK_ASSIGN expression error { STOP("newline expected"); }
    ;

string_assignment:
    TOK_STRING_VAR TOK_ASSIGN string_expression TOK_NEWLINE
        { $$ = script.BuildStringAssignment($1, nullptr, $3); RELEASE($1); }
  | TOK_STRING_ARRAY '[' expression ']' TOK_ASSIGN string_expression TOK_NEWLINE
        { $$ = script.BuildStringAssignment($1, $3, $6); RELEASE($1); }
  | TOK_STRING_VAR error { STOP("':=' expected"); }
  | TOK_STRING_VAR TOK_ASSIGN string_expression error { STOP("newline expected"); }
  | TOK_STRING_ARRAY error { STOP("'[' expected"); }
  | TOK_STRING_ARRAY '[' expression error { STOP("']' expected"); }
  | TOK_STRING_ARRAY '[' expression ']' error { STOP("':=' expected"); }
  | TOK_STRING_ARRAY '[' expression ']' TOK_ASSIGN string_expression error { STOP("newline expected"); }
    ;

add_menu_item_statement:
    TOK_ADD_MENU_ITEM '(' TOK_INT_VAR ',' string_expression ',' expression ')' TOK_NEWLINE
        { $$ = script.BuildAddMenuItem($3, $5, $7); RELEASE($3); }
    ;

add_text_line_statement:
    TOK_ADD_TEXT_LINE '(' TOK_INT_VAR ',' string_expression ')' TOK_NEWLINE
        { $$ = script.BuildSetText($3, $5, true); RELEASE($3); }
    ;

set_text_statement:
    TOK_SET_TEXT '(' TOK_INT_VAR ',' string_expression ')' TOK_NEWLINE
        { $$ = script.BuildSetText($3, $5, false); RELEASE($3); }
    ;

set_knob_label_statement:
    TOK_SET_KNOB_LABEL '(' TOK_INT_VAR ',' string_expression ')' TOK_NEWLINE
        { $$ = script.BuildSetKnobLabel($3, $5); RELEASE($3); }
    ;

set_knob_unit_statement:
    TOK_SET_KNOB_UNIT '(' TOK_INT_VAR ',' expression ')' TOK_NEWLINE
        { $$ = script.BuildSetKnobUnit($3, $5); RELEASE($3); }
    ;

move_control_statement:
    TOK_MOVE_CONTROL '(' TOK_INT_VAR ',' expression ',' expression ')' TOK_NEWLINE
        { $$ = script.BuildMoveControl($3, $5, $7); RELEASE($3); }
  | TOK_MOVE_CONTROL '(' TOK_INT_ARRAY ',' expression ',' expression ')' TOK_NEWLINE
        { $$ = script.BuildMoveControl($3, $5, $7); RELEASE($3); }
    ;

read_persistent_statement:
    TOK_READ_PERSISTENT_VAR '(' TOK_INT_VAR ')' TOK_NEWLINE
        { $$ = script.BuildCommand('v', $3, nullptr, nullptr); RELEASE($3); }
  | TOK_READ_PERSISTENT_VAR '(' TOK_INT_ARRAY ')' TOK_NEWLINE
        { $$ = script.BuildCommand('v', $3, nullptr, nullptr); RELEASE($3); }
  | TOK_READ_PERSISTENT_VAR '(' TOK_STRING_VAR ')' TOK_NEWLINE
        { $$ = script.BuildCommand('v', $3, nullptr, nullptr); RELEASE($3); }
    ;

make_persistent_statement:
    TOK_MAKE_PERSISTENT '(' TOK_INT_VAR ')' TOK_NEWLINE
        { $$ = script.BuildCommand('P', $3, nullptr, nullptr); RELEASE($3); }
  | TOK_MAKE_PERSISTENT '(' TOK_INT_ARRAY ')' TOK_NEWLINE
        { $$ = script.BuildCommand('P', $3, nullptr, nullptr); RELEASE($3); }
  | TOK_MAKE_PERSISTENT '(' TOK_STRING_VAR ')' TOK_NEWLINE
        { $$ = script.BuildCommand('P', $3, nullptr, nullptr); RELEASE($3); }
    ;

declaration:
    TOK_DECLARE TOK_INT_VAR TOK_NEWLINE { script.DeclareVariable($2, 'i', nullptr, nullptr); RELEASE($2); $$ = nullptr; }
  | TOK_DECLARE TOK_STRING_VAR TOK_NEWLINE { script.DeclareVariable($2, 's', nullptr, nullptr); RELEASE($2); $$ = nullptr; }
  | TOK_DECLARE TOK_INT_VAR TOK_ASSIGN expression TOK_NEWLINE
        { script.DeclareVariable($2, 'i', nullptr, $4); RELEASE($2); $$ = nullptr; }
  | TOK_DECLARE TOK_INT_ARRAY '[' expression ']' TOK_ASSIGN '(' initializers ')' TOK_NEWLINE
        { script.DeclareVariable($2, 'a', $4, $8); RELEASE($2); $$ = nullptr; }
  | TOK_DECLARE TOK_INT_ARRAY '[' expression ']' TOK_NEWLINE
        { script.DeclareVariable($2, 'a', $4, nullptr); RELEASE($2); $$ = nullptr; }
  | TOK_DECLARE TOK_STRING_ARRAY '[' expression ']' TOK_NEWLINE
        { script.DeclareVariable($2, 'S', $4, nullptr); RELEASE($2); $$ = nullptr; }
  | TOK_DECLARE TOK_UI_BUTTON TOK_INT_VAR TOK_NEWLINE
        { $$ = script.DeclareUiControl($3, 'b', nullptr, nullptr, nullptr, nullptr); RELEASE($3); }
  | TOK_DECLARE TOK_UI_MENU TOK_INT_VAR TOK_NEWLINE
        { $$ = script.DeclareUiControl($3, 'm', nullptr, nullptr, nullptr, nullptr); RELEASE($3); }
  | TOK_DECLARE TOK_UI_KNOB TOK_INT_VAR '(' expression ',' expression ',' expression ')' TOK_NEWLINE
        { $$ = script.DeclareUiControl($3, 'k', nullptr, $5, $7, $9); RELEASE($3); }
  | TOK_DECLARE TOK_UI_VALUE_EDIT TOK_INT_VAR '(' expression ',' expression ',' expression ')' TOK_NEWLINE
        { $$ = script.DeclareUiControl($3, 'K', nullptr, $5, $7, $9); RELEASE($3); }
  | TOK_DECLARE TOK_UI_LABEL TOK_INT_VAR '(' expression ',' expression ')' TOK_NEWLINE
        { $$ = script.DeclareUiControl($3, 'P', nullptr, $5, $7, nullptr); RELEASE($3); }
  | TOK_DECLARE TOK_UI_TABLE TOK_INT_ARRAY '[' expression ']' '(' expression ',' expression ',' expression ')' TOK_NEWLINE
        { $$ = script.DeclareUiControl($3, 'T', $5, $8, $10, $12); RELEASE($3); }
  | TOK_DECLARE TOK_CONST TOK_INT_VAR TOK_ASSIGN expression TOK_NEWLINE
        { script.DeclareVariable($3, 'c', nullptr, $5); RELEASE($3); $$ = nullptr; }
  | TOK_DECLARE TOK_POLYPHONIC TOK_INT_VAR TOK_ASSIGN expression TOK_NEWLINE
        { script.DeclareVariable($3, 'p', nullptr, $5); RELEASE($3); $$ = nullptr; }
  | TOK_DECLARE TOK_POLYPHONIC TOK_INT_VAR TOK_NEWLINE
        { script.DeclareVariable($3, 'p', nullptr, nullptr); RELEASE($3); $$ = nullptr; }
  | TOK_DECLARE error { STOP("variable expected"); }
  | TOK_DECLARE TOK_INT_VAR error { STOP("newline expected"); }
  | TOK_DECLARE TOK_INT_ARRAY error { STOP("'[' expected"); }
  | TOK_DECLARE TOK_INT_ARRAY '[' expression error { STOP("']' or initializer list expected"); }
  | TOK_DECLARE TOK_INT_ARRAY '[' expression ']' TOK_ASSIGN '(' initializers error { STOP("')' expected"); }
  | TOK_DECLARE TOK_INT_ARRAY '[' expression ']' error { STOP("newline expected"); }
    ;

make_perfview_statement:
    TOK_MAKE_PERFVIEW TOK_NEWLINE { $$ = script.BuildCommand('p', nullptr, nullptr, nullptr); }
    ;

initializers:
    expression { $$ = $1; }
  | initializers ',' expression { $$ = script.AppendExpression($1, $3); }
    ;

allow_group_statement:
    TOK_ALLOW_GROUP '(' expression ')' TOK_NEWLINE { $$ = script.BuildCommand('@', nullptr, $3, nullptr); }
    ;

disallow_group_statement:
    TOK_DISALLOW_GROUP '(' expression ')' TOK_NEWLINE { $$ = script.BuildCommand('~', nullptr, $3, nullptr); }
    ;

ignore_event_statement:
    TOK_IGNORE_EVENT '(' expression ')' TOK_NEWLINE { $$ = script.BuildCommand('-', nullptr, $3, nullptr); }
    ;

machine_mode_statement:
    TOK_DONT_USE_MACHINE_MODE '(' expression ')' TOK_NEWLINE { $$ = script.BuildCommand('\\', nullptr, $3, nullptr); }
    ;

ignore_midi_statement:
    TOK_IGNORE_MIDI TOK_NEWLINE { $$ = script.BuildCommand('m', nullptr, nullptr, nullptr); }
    ;

delay_event_statement:
    TOK_DELAY_EVENT_FOR_LOADING_SLOTS '(' expression ')' TOK_NEWLINE
        { $$ = script.BuildCommand('l', nullptr, $3, nullptr); }
    ;

redirect_midi_statement:
    TOK_REDIRECT_MIDI '(' expression ',' expression ',' expression ')' TOK_NEWLINE
        { $$ = script.BuildRedirectMidi($3, $5, $7); }
    ;

redirect_output_statement:
    TOK_REDIRECT_OUTPUT '(' expression ',' expression ',' expression ')' TOK_NEWLINE
        { $$ = script.BuildRedirectOutput($3, $5, $7); }
    ;

set_midi_statement:
    TOK_SET_MIDI '(' expression ',' expression ',' expression ',' expression ')' TOK_NEWLINE
        { $$ = script.BuildSetMidi($3, $5, $7, $9); }
    ;

ignore_controller_statement:
    TOK_IGNORE_CONTROLLER TOK_NEWLINE { $$ = script.BuildCommand(';', nullptr, nullptr, nullptr); }
    ;

set_controller_statement:
    TOK_SET_CONTROLLER '(' expression ',' expression ')' TOK_NEWLINE { $$ = script.BuildCommand('.', nullptr, $3, $5); }
    ;

set_rpn_statement:
    TOK_SET_RPN '(' expression ',' expression ')' TOK_NEWLINE { $$ = script.BuildCommand('r', nullptr, $3, $5); }
    ;

set_nrpn_statement:
    TOK_SET_NRPN '(' expression ',' expression ')' TOK_NEWLINE { $$ = script.BuildCommand('n', nullptr, $3, $5); }
    ;

reset_rls_trig_counter_statement:
    TOK_RESET_RLS_TRIG_COUNTER '(' expression ')' TOK_NEWLINE { $$ = script.BuildCommand('_', nullptr, $3, nullptr); }
    ;

will_never_terminate_statement:
    TOK_WILL_NEVER_TERMINATE '(' expression ')' TOK_NEWLINE { $$ = script.BuildCommand('\'', nullptr, $3, nullptr); }
    ;

exit_statement:
    TOK_EXIT TOK_NEWLINE { $$ = script.BuildCommand('e', nullptr, nullptr, nullptr); }
    ;

change_tune_statement:
    TOK_CHANGE_TUNE '(' expression ',' expression ',' expression ')' TOK_NEWLINE
        { $$ = script.BuildChangeEventParameter('t', $3, $5, $7); }
  | TOK_CHANGE_TUNE '(' expression error { STOP("',' expected"); }
  | TOK_CHANGE_TUNE '(' expression ',' expression ',' expression error { STOP("')' expected"); }
  | TOK_CHANGE_TUNE '(' expression ',' expression ',' expression ')' error { STOP("newline expected"); }
    ;

change_vol_statement:
    TOK_CHANGE_VOL '(' expression ',' expression ',' expression ')' TOK_NEWLINE
        { $$ = script.BuildChangeEventParameter('v', $3, $5, $7); }
  | TOK_CHANGE_VOL error { STOP("'(' expected"); }
  | TOK_CHANGE_VOL '(' expression error { STOP("',' expected"); }
  | TOK_CHANGE_VOL '(' expression ',' expression ',' expression error { STOP("')' expected"); }
  | TOK_CHANGE_VOL '(' expression ',' expression ',' expression ')' error { STOP("newline expected"); }
    ;

change_pan_statement:
    TOK_CHANGE_PAN '(' expression ',' expression ',' expression ')' TOK_NEWLINE
        { $$ = script.BuildChangeEventParameter('p', $3, $5, $7); }
  | TOK_CHANGE_PAN error { STOP("'(' expected"); }
  | TOK_CHANGE_PAN '(' expression error { STOP("',' expected"); }
  | TOK_CHANGE_PAN '(' expression ',' expression ',' expression error { STOP("')' expected"); }
  | TOK_CHANGE_PAN '(' expression ',' expression ',' expression ')' error { STOP("newline expected"); }
    ;

change_note_statement:
    TOK_CHANGE_NOTE '(' expression ',' expression ')' TOK_NEWLINE { $$ = script.BuildCommand('N', nullptr, $3, $5); }
  | TOK_CHANGE_NOTE error { STOP("'(' expected"); }
  | TOK_CHANGE_NOTE '(' expression error { STOP("',' expected"); }
  | TOK_CHANGE_NOTE '(' expression ',' expression error { STOP("')' expected"); }
  | TOK_CHANGE_NOTE '(' expression ',' expression ')' error { STOP("newline expected"); }
    ;

change_velo_statement:
    TOK_CHANGE_VELO '(' expression ',' expression ')' TOK_NEWLINE { $$ = script.BuildCommand('V', nullptr, $3, $5); }
  | TOK_CHANGE_VELO error { STOP("'(' expected"); }
  | TOK_CHANGE_VELO '(' expression error { STOP("',' expected"); }
  | TOK_CHANGE_VELO '(' expression ',' expression error { STOP("')' expected"); }
  | TOK_CHANGE_VELO '(' expression ',' expression ')' error { STOP("newline expected"); }
    ;

inc_statement:
    TOK_INC '(' TOK_INT_VAR ')' TOK_NEWLINE { $$ = script.BuildCommand('i', $3, nullptr, nullptr); RELEASE($3); }
  | TOK_INC '(' TOK_INT_ARRAY '[' expression ']' ')' TOK_NEWLINE
        { $$ = script.BuildCommand('i', $3, $5, nullptr); RELEASE($3); }
  | TOK_INC error { STOP("'(' expected"); }
  | TOK_INC '(' error { STOP("variable expected"); }
  | TOK_INC '(' TOK_INT_VAR error { STOP("')' expected"); }
  | TOK_INC '(' TOK_INT_VAR ')' error { STOP("newline expected"); }
  | TOK_INC '(' TOK_INT_ARRAY error { STOP("'[' expected"); }
  | TOK_INC '(' TOK_INT_ARRAY '[' expression error { STOP("']' expected"); }
  | TOK_INC '(' TOK_INT_ARRAY '[' expression ']' error { STOP("')' expected"); }
  | TOK_INC '(' TOK_INT_ARRAY '[' expression ']' ')' error { STOP("newline expected"); }
    ;

dec_statement:
    TOK_DEC '(' TOK_INT_VAR ')' TOK_NEWLINE { $$ = script.BuildCommand('d', $3, nullptr, nullptr); RELEASE($3); }
  | TOK_DEC '(' TOK_INT_ARRAY '[' expression ']' ')' TOK_NEWLINE
        { $$ = script.BuildCommand('d', $3, $5, nullptr); RELEASE($3); }
  | TOK_DEC error { STOP("'(' expected"); }
  | TOK_DEC '(' error { STOP("variable expected"); }
  | TOK_DEC '(' TOK_INT_VAR error { STOP("')' expected"); }
  | TOK_DEC '(' TOK_INT_VAR ')' error { STOP("newline expected"); }
  | TOK_DEC '(' TOK_INT_ARRAY error { STOP("'[' expected"); }
  | TOK_DEC '(' TOK_INT_ARRAY '[' expression error { STOP("']' expected"); }
  | TOK_DEC '(' TOK_INT_ARRAY '[' expression ']' error { STOP("')' expected"); }
  | TOK_DEC '(' TOK_INT_ARRAY '[' expression ']' ')' error { STOP("newline expected"); }
    ;

play_note_call:
    TOK_PLAY_NOTE '(' expression ',' expression ',' expression ',' expression ')'
        { $$ = script.BuildPlayNote($3, $5, $7, $9); }
  | TOK_PLAY_NOTE error { STOP("'(' expected"); }
  | TOK_PLAY_NOTE '(' expression error { STOP("',' expected - play_note() needs 4 arguments"); }
  | TOK_PLAY_NOTE '(' expression ',' expression error { STOP("',' expected - play_note() needs 4 arguments"); }
  | TOK_PLAY_NOTE '(' expression ',' expression ',' expression error
        { STOP("',' expected - play_note() needs 4 arguments"); }
  | TOK_PLAY_NOTE '(' expression ',' expression ',' expression ',' expression error
        { STOP("')' expected - play_note() needs 4 arguments"); }
    ;

play_note_statement:
    play_note_call TOK_NEWLINE { $$ = $1; }
    ;

get_engine_par_call:
    TOK_GET_ENGINE_PAR '(' expression ',' expression ',' expression ',' expression ')'
        { $$ = script.BuildGetEnginePar($3, $5, $7, $9); }
    ;

get_engine_par_m_call:
    TOK_GET_ENGINE_PAR_M '(' expression ',' expression ',' expression ',' expression ')'
        { $$ = script.BuildGetEngineParMulti($3, $5, $7, $9); }
    ;

case_clause:
    TOK_CASE expression statements { $$ = script.BuildCase($2, nullptr, $3); }
  | TOK_CASE expression TOK_TO expression statements { $$ = script.BuildCase($2, $4, $5); }
  | TOK_CASE expression error { STOP("statement(s) expected"); }
    ;

case_clauses:
    case_clause { $$ = $1; }
  | case_clauses case_clause { $$ = script.JoinStatements($1, $2); }
    ;

newlines:
    TOK_NEWLINE
  | newlines TOK_NEWLINE
    ;

select_statement:
    TOK_SELECT '(' expression ')' newlines case_clauses TOK_END TOK_SELECT TOK_NEWLINE
        { $$ = script.BuildControlStatement('s', $3, $6, nullptr); }
  | TOK_SELECT error { STOP("'(' expected"); }
  | TOK_SELECT '(' expression error { STOP("')' expected"); }
  | TOK_SELECT '(' expression ')' error { STOP("statement(s) expected"); }
  | TOK_SELECT '(' expression ')' newlines error { STOP("statement(s) expected"); }
  | TOK_SELECT '(' expression ')' newlines case_clauses error { STOP("'end select' expected"); }
  | TOK_SELECT '(' expression ')' newlines case_clauses TOK_END error { STOP("'end select' expected"); }
  | TOK_SELECT '(' expression ')' newlines case_clauses TOK_END TOK_SELECT error { STOP("newline expected"); }
    ;

if_statement:
    TOK_IF '(' condition ')' statements TOK_END TOK_IF TOK_NEWLINE
        { $$ = script.BuildControlStatement('i', $3, $5, nullptr); }
  | TOK_IF '(' condition ')' statements TOK_ELSE statements TOK_END TOK_IF TOK_NEWLINE
        { $$ = script.BuildControlStatement('i', $3, $5, $7); }
  | TOK_IF error { STOP("'(' expected"); }
  | TOK_IF '(' error { STOP("boolean expression expected"); }
  | TOK_IF '(' condition error { STOP("')' expected"); }
  | TOK_IF '(' condition ')' error { STOP("statement(s) expected"); }
  | TOK_IF '(' condition ')' statements error { STOP("'else' or 'end if' expected"); }
  | TOK_IF '(' condition ')' statements TOK_END error { STOP("'end if' expected"); }
  | TOK_IF '(' condition ')' statements TOK_END TOK_IF error { STOP("newline expected"); }
  | TOK_IF '(' condition ')' statements TOK_ELSE error { STOP("statement(s) expected"); }
  | TOK_IF '(' condition ')' statements TOK_ELSE statements error { STOP("'end if' expected"); }
  | TOK_IF '(' condition ')' statements TOK_ELSE statements TOK_END error { STOP("'end if' expected"); }
  | TOK_IF '(' condition ')' statements TOK_ELSE statements TOK_END TOK_IF error { STOP("newline expected"); }
    ;

while_statement:
    TOK_WHILE '(' condition ')' statements TOK_END TOK_WHILE TOK_NEWLINE
        { $$ = script.BuildControlStatement('h', $3, $5, nullptr); }
  | TOK_WHILE error { STOP("'(' expected"); }
  | TOK_WHILE '(' error { STOP("boolean expression expected"); }
  | TOK_WHILE '(' condition error { STOP("')' expected"); }
  | TOK_WHILE '(' condition ')' error { STOP("statement(s) expected"); }
  | TOK_WHILE '(' condition ')' statements error { STOP("'end while' expected"); }
  | TOK_WHILE '(' condition ')' statements TOK_END error { STOP("'end while' expected"); }
  | TOK_WHILE '(' condition ')' statements TOK_END TOK_WHILE error { STOP("newline expected"); }
    ;

message_statement:
    TOK_MESSAGE '(' string_expression ')' TOK_NEWLINE { $$ = script.BuildMessage($3); }
  | TOK_MESSAGE error { STOP("'(' expected"); }
  | TOK_MESSAGE '(' error { STOP("string expression expected"); }
  | TOK_MESSAGE '(' string_expression ')' error { STOP("newline expected"); }
    ;

wait_statement:
    TOK_WAIT '(' expression ')' TOK_NEWLINE { $$ = script.BuildCommand('w', nullptr, nullptr, $3); }
  | TOK_WAIT error { STOP("'(' expected"); }
  | TOK_WAIT '(' error { STOP("expression expected"); }
  | TOK_WAIT '(' expression ')' error { STOP("newline expected"); }
    ;

expression:
    TOK_INT_VAR { $$ = script.BuildVariableRead($1, nullptr, false); RELEASE($1); }
  | TOK_INT_ARRAY '[' expression ']' { $$ = script.BuildVariableRead($1, $3, false); RELEASE($1); BOUNDED($$); }
  | TOK_NUM_ELEMENTS '(' TOK_INT_ARRAY ')' { $$ = script.BuildNumElements($3); RELEASE($3); }
  | TOK_NUMBER { $$ = script.BuildConstant($1); }
  | expression '+' expression { $$ = script.BuildBinaryExpression('+', $1, $3); BOUNDED($$); }
  | expression '*' expression { $$ = script.BuildBinaryExpression('*', $1, $3); BOUNDED($$); }
  | expression '/' expression { $$ = script.BuildBinaryExpression('/', $1, $3); BOUNDED($$); }
  | expression '-' expression { $$ = script.BuildBinaryExpression('-', $1, $3); BOUNDED($$); }
  | expression TOK_MOD expression { $$ = script.BuildBinaryExpression('m', $1, $3); BOUNDED($$); }
  | expression TOK_BIT_OR expression { $$ = script.BuildBinaryExpression('o', $1, $3); BOUNDED($$); }
  | expression TOK_BIT_AND expression { $$ = script.BuildBinaryExpression('a', $1, $3); BOUNDED($$); }
  | TOK_BIT_NOT expression { $$ = script.BuildUnaryExpression('n', $2); BOUNDED($$); }
  | '-' expression %prec TOK_UMINUS { $$ = script.BuildUnaryExpression('-', $2); BOUNDED($$); }
  | '(' expression ')' { $$ = $2; }
  | TOK_RANDOM '(' expression ',' expression ')' { $$ = script.BuildBinaryExpression('r', $3, $5); BOUNDED($$); }
  | TOK_EVENT_STATUS '(' expression ')' { $$ = script.BuildUnaryExpression('e', $3); BOUNDED($$); }
  | TOK_CHANGE_TIME_WITH_PITCH '(' expression ',' expression ')'
        { $$ = script.BuildBinaryExpression('T', $3, $5); BOUNDED($$); }
  | TOK_SEARCH '(' TOK_INT_ARRAY ',' expression ')' { $$ = script.BuildSearch($3, $5); RELEASE($3); BOUNDED($$); }
  | TOK_BY_MARKS '(' expression ')' { $$ = script.BuildUnaryExpression('B', $3); BOUNDED($$); }
  | TOK_ABS '(' expression ')' { $$ = script.BuildUnaryExpression('A', $3); BOUNDED($$); }
  | TOK_SH_LEFT '(' expression ',' expression ')' { $$ = script.BuildBinaryExpression('L', $3, $5); BOUNDED($$); }
  | TOK_SH_RIGHT '(' expression ',' expression ')' { $$ = script.BuildBinaryExpression('R', $3, $5); BOUNDED($$); }
  | TOK_LSB '(' expression ')' { $$ = script.BuildUnaryExpression('l', $3); BOUNDED($$); }
  | TOK_MSB '(' expression ')' { $$ = script.BuildUnaryExpression('m', $3); BOUNDED($$); }
  | play_note_call { $$ = script.BuildStatementExpression($1); BOUNDED($$); }
  | get_engine_par_call { $$ = script.BuildStatementExpression($1); BOUNDED($$); }
  | get_engine_par_m_call { $$ = script.BuildStatementExpression($1); BOUNDED($$); }
  | TOK_NUM_SLICES '(' expression ')' { $$ = script.BuildSliceQuery('n', $3, nullptr); BOUNDED($$); }
  | TOK_SLICE_START '(' expression ',' expression ')' { $$ = script.BuildSliceQuery('0', $3, $5); BOUNDED($$); }
  | TOK_SLICE_LENGTH '(' expression ',' expression ')' { $$ = script.BuildSliceQuery('l', $3, $5); BOUNDED($$); }
  | TOK_SLICE_IDX_LOOP_START '(' expression ',' expression ')'
        { $$ = script.BuildSliceQuery('s', $3, $5); BOUNDED($$); }
  | TOK_SLICE_IDX_LOOP_END '(' expression ',' expression ')' { $$ = script.BuildSliceQuery('e', $3, $5); BOUNDED($$); }
  | TOK_SLICE_LOOP_COUNT '(' expression ',' expression ')' { $$ = script.BuildSliceQuery('c', $3, $5); BOUNDED($$); }
  | TOK_FIND_GROUP '(' string_expression ')' { $$ = script.BuildFindGroup($3); BOUNDED($$); }
  | TOK_INT_ARRAY error { STOP("'[' expected"); }
  | TOK_INT_ARRAY '[' expression error { STOP("']' expected"); }
  | '(' expression error { STOP("')' expected"); }
  | TOK_RANDOM error { STOP("'(' expected"); }
  | TOK_RANDOM '(' expression error { STOP("',' expected - random() needs 2 arguments"); }
  | TOK_RANDOM '(' expression ',' expression error { STOP("')' expected"); }
  | error { STOP("expression expected"); }
    ;

condition:
    expression '<' expression { $$ = script.BuildBinaryExpression('<', $1, $3); BOUNDED($$); }
  | expression '>' expression { $$ = script.BuildBinaryExpression('>', $1, $3); BOUNDED($$); }
  | expression TOK_GE expression { $$ = script.BuildBinaryExpression('g', $1, $3); BOUNDED($$); }
  | expression TOK_LE expression { $$ = script.BuildBinaryExpression('l', $1, $3); BOUNDED($$); }
  | expression '=' expression { $$ = script.BuildBinaryExpression('=', $1, $3); BOUNDED($$); }
  | expression '#' expression { $$ = script.BuildBinaryExpression('#', $1, $3); BOUNDED($$); }
  | TOK_NOT condition { $$ = script.BuildUnaryExpression('!', $2); BOUNDED($$); }
  | '(' condition ')' { $$ = $2; }
  | condition TOK_AND condition { $$ = script.BuildBinaryExpression('&', $1, $3); BOUNDED($$); }
  | condition TOK_OR condition { $$ = script.BuildBinaryExpression('|', $1, $3); BOUNDED($$); }
  | TOK_ARRAY_EQUAL '(' TOK_INT_ARRAY ',' TOK_INT_ARRAY ')'
        { $$ = script.BuildArrayEqual($3, $5); RELEASE($3); RELEASE($5); }
  | TOK_IN_RANGE '(' expression ',' expression ',' expression ')'
        { $$ = script.BuildInRange($3, $5, $7, 'r'); BOUNDED($$); }
  | TOK_NOT error { STOP("boolean expression expected"); }
  | '(' condition error { STOP("')' expected"); }
  | TOK_IN_RANGE error { STOP("'(' expected"); }
  | TOK_IN_RANGE '(' expression error { STOP("',' expected - in_range() needs three arguments"); }
  | TOK_IN_RANGE '(' expression ',' expression error { STOP("',' expected - in_range() needs three arguments"); }
  | TOK_IN_RANGE '(' expression ',' expression ',' expression error { STOP("')' expected"); }
    ;

string_expression:
    TOK_STRING { $$ = script.BuildStringExpression('s', $1, nullptr, nullptr, nullptr); }
  | TOK_STRING_VAR { $$ = script.ResolveVariable($1, nullptr); RELEASE($1); }
  | TOK_STRING_ARRAY '[' expression ']' { $$ = script.ResolveVariable($1, $3); RELEASE($1); BOUNDED($$); }
  | expression { $$ = script.BuildStringExpression('e', nullptr, $1, nullptr, nullptr); BOUNDED($$); }
  | TOK_GROUP_NAME '(' expression ')'
        { $$ = script.BuildStringExpression('g', nullptr, $3, nullptr, nullptr); BOUNDED($$); }
  | TOK_GET_ENGINE_PAR_DISP '(' expression ',' expression ',' expression ',' expression ')'
        { $$ = script.BuildGetEngineParDisp($3, $5, $7, $9); BOUNDED($$); }
  | TOK_GET_ENGINE_PAR_DISP_M '(' expression ',' expression ',' expression ',' expression ')'
        { $$ = script.BuildGetEngineParDispMulti($3, $5, $7, $9); BOUNDED($$); }
  | TOK_GET_FOLDER '(' expression ')'
        { $$ = script.BuildStringExpression('f', nullptr, $3, nullptr, nullptr); BOUNDED($$); }
  | string_expression '&' string_expression
        { $$ = script.BuildStringExpression('c', nullptr, nullptr, $1, $3); BOUNDED($$); }
    ;

%%

int ParseScript(Script& script) { return scriptparseparse(script); }
