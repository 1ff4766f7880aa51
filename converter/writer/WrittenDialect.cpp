/*
 * Looks the dialect setting up afresh on each call and leaves its interpretation to CVantrel.
 */
#include "converter/writer/WrittenDialect.h"

#include "converter/files/Settings.h"
#include "converter/writer/CVantrel.h"

PatchDialect WrittenDialect()
{
    return static_cast<PatchDialect>(CVantrel::DialectFromSetting(GetIniSetting(u"Vantrel2")));
}
