// The scanner against a table of texts and the tokens they give: codes (by
// the grammar's numbering), values and the line after each token.

#include "tests/script/ScriptTestHost.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The tokens of a whole text, each as "code", "code=value", with "@line"
// appended, separated by blanks.
std::string Scan(ScriptLexer& lexer, const char* text)
{
    // Begin restarts the lexer on a new text and sets the line count back to 1. The tests rely on
    // this, since one lexer reads many texts in a row.
    lexer.Begin(text);
    std::string tokens;
    TokenValue value;
    // Only code 0 ends the loop. A positive test would stop too early, because a stray byte from
    // 80h up comes back as a negative code: "\x80" gives -128, and scanning goes on after it.
    while (int code = lexer.NextToken(&value)) {
        if (!tokens.empty())
            tokens += ' ';
        tokens += std::to_string(code);
        if (code == ScriptLexer::NumberToken) {
            tokens += '=' + std::to_string(value.number);
        } else if (code == ScriptLexer::StringToken) {
            // The caller owns a literal's text, so it is copied into the result first and then
            // freed with delete[].
            tokens += '=' + std::string(value.text);
            delete[] value.text;
        } else if (code >= 259 && code <= 264) {
            // Codes 259 to 264 carry names, which the lexer counts as pending until they are
            // handed back. They go through ReleaseName, not delete[], and only after the copy.
            tokens += '=' + std::string(value.text);
            lexer.ReleaseName(value.text);
        }
        // The line is read after the token was taken, so a line end already shows the next line:
        // "a\r\nb" gives 265@2.
        tokens += '@' + std::to_string(lexer.lineNumber);
    }
    return tokens;
}

class ScriptLexerTest : public ::testing::Test {
protected:
    ScriptLexer lexer;
};

TEST_F(ScriptLexerTest, TextsGiveTheirTokens)
{
    struct Case {
        const char* text;
        const char* tokens;
    };
    // Some rules the rows pin down: a hex number needs a leading digit and a final h, so 0FFh is
    // 255 but FFh is a name. Values wrap at 32 bits, so 4294967296 gives 0. Comments do not nest:
    // in "{ a { b } c }" the first } closes, leaving c and 125. Three dots join lines only if
    // nothing but blanks follows them. Line feeds count inside a comment, but not inside a
    // literal.
    const Case cases[] = {
        {"ends", "262=ends@1"},
        {"end", "267@1"},
        {"End", "262=End@1"},
        {"IF", "262=IF@1"},
        {"note_off_no_cb", "340@1"},
        {"note_off_no", "262=note_off_no@1"},
        {"note_off(", "339@1 40@1"},
        {"ifx", "262=ifx@1"},
        {">=", "285@1"},
        {"> =", "62@1 61@1"},
        {"=<", "61@1 60@1"},
        {"$1x", "259=$1x@1"},
        {"$", "36@1"},
        {"$ x", "36@1 262=x@1"},
        {"%CC", "260=%CC@1"},
        {"!names", "264=!names@1"},
        {"@s_1", "263=@s_1@1"},
        {"_x9", "262=_x9@1"},
        {"0FFh", "261=255@1"},
        {"12abh", "261=4779@1"},
        {"12ab", "261=12@1 262=ab@1"},
        {"0x1F", "261=0@1 262=x1F@1"},
        {"1e5", "261=1@1 262=e5@1"},
        {"007", "261=7@1"},
        {"FFh", "262=FFh@1"},
        {"4294967295", "261=-1@1"},
        {"2147483648", "261=-2147483648@1"},
        {"4294967296", "261=0@1"},
        {"100000000h", "261=0@1"},
        {"0FFFFFFFFh", "261=-1@1"},
        {"-5", "45@1 261=5@1"},
        {"1.5", "261=1@1 46@1 261=5@1"},
        {"... \t\nx", "262=x@2"},
        {"...x", "46@1 46@1 46@1 262=x@1"},
        {"..\n", "46@1 46@1 265@2"},
        {"... {c}\n", "46@1 46@1 46@1 265@2"},
        {".and. .or. .not. :=", "323@1 324@1 325@1 289@1"},
        {".an", "46@1 262=an@1"},
        {"a\r\nb", "262=a@1 265@2 262=b@2"},
        {"a\rb", "262=a@1 262=b@1"},
        {"\f\v;:?}", "12@1 11@1 59@1 58@1 63@1 125@1"},
        {"{ a { b } c }", "262=c@1 125@1"},
        {"{a\nb\nc}x", "262=x@3"},
        {"\"a\\\"b\"", "258=a\"b@1"},
        {"\"a\\b\"", "258=a\\b@1"},
        {"\"ab\\\"", ""},
        {"\"\"", "258=@1"},
        {"\"a\nb\" x\ny", "258=ab@1 262=x@1 265@2 262=y@2"},
        {"\"{x}\"", "258={x}@1"},
        {"{\"}x", "262=x@1"},
        {"\"abc", ""},
        {"{abc", ""},
        {"\"\xe9\"", "258=\xe9@1"},
        {"{\xe9}x", "262=x@1"},
        {"a\xe9 b", "262=a@1 -23@1 262=b@1"},
        {"\x80", "-128@1"},
        {"$x := %a[2] & \"t\"", "259=$x@1 289@1 260=%a@1 91@1 261=2@1 93@1 38@1 258=t@1"},
    };
    // One lexer scans all rows, so anything an unclosed literal or comment left behind would spoil
    // the row after it.
    for (const Case& c : cases)
        EXPECT_EQ(c.tokens, Scan(lexer, c.text)) << c.text;
    // Scan hands back each name it gets, so a count above 0 means the lexer registered a name that
    // it never returned as a token.
    EXPECT_EQ(0u, lexer.PendingNameCount());
}

TEST_F(ScriptLexerTest, EveryKeywordHasItsCode)
{
    struct Keyword {
        const char* text;
        int code;
    };
    // Keywords match in exact case: the first table shows "End" and "IF" coming back as plain
    // names (262).
    const Keyword keywords[] = {
    {"on", 266},
    {"end", 267},
    {"note", 268},
    {"init", 272},
    {"midi_in", 273},
    {"rpn", 274},
    {"nrpn", 275},
    {"release", 269},
    {"controller", 270},
    {"ui_control", 271},
    {"if", 276},
    {"else", 277},
    {"select", 278},
    {"case", 279},
    {"to", 280},
    {"function", 281},
    {"call", 282},
    {"alias", 283},
    {">=", 285},
    {"<=", 286},
    {"and", 287},
    {"or", 288},
    {"not", 284},
    {".and.", 323},
    {".or.", 324},
    {".not.", 325},
    {":=", 289},
    {"allow_group", 290},
    {"disallow_group", 291},
    {"in_range", 293},
    {"inc", 294},
    {"dec", 295},
    {"play_note", 296},
    {"declare", 297},
    {"make_persistent", 298},
    {"_read_persistent_var", 299},
    {"random", 301},
    {"event_status", 302},
    {"message", 303},
    {"mod", 300},
    {"change_pan", 306},
    {"change_vol", 305},
    {"change_tune", 304},
    {"change_note", 307},
    {"change_velo", 308},
    {"ignore_event", 292},
    {"ignore_controller", 346},
    {"set_controller", 347},
    {"set_rpn", 348},
    {"set_nrpn", 349},
    {"ui_button", 309},
    {"ui_knob", 310},
    {"ui_menu", 311},
    {"ui_value_edit", 318},
    {"ui_label", 319},
    {"ui_table", 320},
    {"add_menu_item", 312},
    {"add_text_line", 313},
    {"set_text", 314},
    {"move_control", 315},
    {"set_knob_label", 316},
    {"set_knob_unit", 317},
    {"const", 321},
    {"exit", 322},
    {"wait", 326},
    {"while", 327},
    {"polyphonic", 328},
    {"set_event_mark", 329},
    {"set_event_par", 330},
    {"set_kill_priority", 331},
    {"by_marks", 332},
    {"fade_in", 333},
    {"fade_out", 334},
    {"sort", 335},
    {"search", 336},
    {"sh_left", 337},
    {"sh_right", 338},
    {"note_off", 339},
    {"note_off_no_cb", 340},
    {"num_elements", 341},
    {"abs", 342},
    {"find_group", 343},
    {"group_name", 344},
    {"array_equal", 345},
    {"dont_use_machine_mode", 350},
    {"SET_CONDITION", 355},
    {"RESET_CONDITION", 356},
    {"USE_CODE_IF", 357},
    {"USE_CODE_IF_NOT", 358},
    {"END_USE_CODE", 359},
    {"change_time_with_pitch", 351},
    {"lsb", 353},
    {"msb", 354},
    {"ignore_midi", 360},
    {"set_midi", 361},
    {"redirect_midi", 362},
    {"make_perfview", 352},
    {"_delay_event_for_loading_slots", 364},
    {"_get_engine_par_disp", 380},
    {"_get_engine_par_disp_m", 381},
    {"_get_engine_par", 373},
    {"_set_engine_par", 374},
    {"_get_engine_par_m", 376},
    {"_set_engine_par_m", 377},
    {"_load_ir_sample", 375},
    {"_load_ir_sample_m", 378},
    {"_get_folder", 379},
    {"_load_patch", 382},
    {"_reset_engine", 384},
    {"_unload_slot", 383},
    {"_redirect_output", 363},
    {"_num_slices", 365},
    {"_slice_start", 366},
    {"_slice_length", 367},
    {"_slice_idx_loop_start", 368},
    {"_slice_idx_loop_end", 369},
    {"_slice_loop_count", 370},
    {"_reset_rls_trig_counter", 371},
    {"_will_never_terminate", 372},
    };
    // Guards the table itself: a row lost or added by mistake fails here before the codes are
    // compared.
    ASSERT_EQ(119u, std::size(keywords));
    for (const Keyword& k : keywords) {
        EXPECT_EQ(std::to_string(k.code) + "@1", Scan(lexer, k.text)) << k.text;
        // A longer word that begins with the keyword is a name.
        std::string longer = std::string(k.text) + "x";
        // Only words starting with a letter or an underscore can grow into a name. An "x" after
        // ">=" or ".and." would begin a new token, so those rows skip the check.
        if (k.text[0] == '_' || (k.text[0] >= 'a' && k.text[0] <= 'z') || (k.text[0] >= 'A' && k.text[0] <= 'Z')) {
            EXPECT_EQ("262=" + longer + "@1", Scan(lexer, longer.c_str())) << longer;
        }
    }
}

TEST_F(ScriptLexerTest, AnUnfinishedTextLeavesNothingForTheNext)
{
    EXPECT_EQ("265@2 262=a@2", Scan(lexer, "\na \"open"));
    EXPECT_EQ("262=b@1", Scan(lexer, "b"));
    EXPECT_EQ("", Scan(lexer, "{open\n"));
    EXPECT_EQ("262=c@1", Scan(lexer, "c"));
    // After the end every further request answers the end.
    TokenValue value;
    EXPECT_EQ(0, lexer.NextToken(&value));
}

TEST_F(ScriptLexerTest, LongTokensAndLiteralsAreWhole)
{
    // Far past the input chunk and the first string buffer.
    std::string name(100000, 'n');
    EXPECT_EQ("262=" + name + "@1", Scan(lexer, name.c_str()));
    std::string literal(200000, 'q');
    // A backslash escapes only a quote. Here a q follows it, so it stays in the text and the
    // expected token equals the input between the quotes.
    literal[70000] = '\\';
    EXPECT_EQ("258=" + literal + "@1", Scan(lexer, ("\"" + literal + "\"").c_str()));
}

TEST_F(ScriptLexerTest, ALineFeedInALiteralIsDroppedQuietly)
{
    ::testing::internal::CaptureStdout();
    // The output is captured around this scan alone, so whatever the scanner prints for the three
    // dropped line feeds would show up in the next check.
    std::string tokens = Scan(lexer, "\"a\nb\n\nc\"");
    EXPECT_EQ("", ::testing::internal::GetCapturedStdout());
    EXPECT_EQ("258=abc@1", tokens);
}

TEST_F(ScriptLexerTest, PendingNamesAreFreedOnRequest)
{
    // NextToken is called directly instead of through Scan, which would release each name at once
    // and keep the count from reaching 3.
    lexer.Begin("$a $b $c");
    TokenValue a, b, c;
    ASSERT_EQ(259, lexer.NextToken(&a));
    ASSERT_EQ(259, lexer.NextToken(&b));
    ASSERT_EQ(259, lexer.NextToken(&c));
    EXPECT_EQ(3u, lexer.PendingNameCount());
    // The middle name goes first, so release must work in any order, not just newest or oldest
    // first.
    lexer.ReleaseName(b.text);
    // A null name is accepted and changes nothing: the count stays at 2.
    lexer.ReleaseName(nullptr);
    EXPECT_EQ(2u, lexer.PendingNameCount());
    // Drops the two names still pending. After this a.text and c.text must no longer be used.
    lexer.DiscardPendingNames();
    EXPECT_EQ(0u, lexer.PendingNameCount());
}

} // namespace
