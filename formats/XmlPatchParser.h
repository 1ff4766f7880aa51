#pragma once
// The parser of patch documents: checks the token stream of the loader's
// scanner against the grammar of the dialect and hands the loader each head,
// list context and finished element as soon as it is complete.

class XmlPatchLoader;

class XmlPatchParser {
public:
    // 0 when the document was accepted, 1 after a syntax error, 2 after a
    // stack overflow (more than 1000 entries); errors are reported through
    // the loader first.
    static int Parse(XmlPatchLoader& loader);
};
