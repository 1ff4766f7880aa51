#pragma once
// The parser of script texts.

class Script;

// Parses the text set up in the script's scanner, building into the Script:
// 0 when the whole text was accepted, 1 when a syntax error stopped it, 2 when
// the parse stack (or an expression tree) grew past its bound.
int ParseScript(Script& script);
