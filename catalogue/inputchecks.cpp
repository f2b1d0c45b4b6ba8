/*
 * Tests text against two narrow shapes, one character at a time, without shared state or side
 * effects.
 */
#include "catalogue/inputchecks.h"

namespace catalogue {

bool isGuidShaped(const QString &text)
{
    // 32 digits plus 4 dashes; the dashes follow from the groups: 8, 8+1+4 = 13, then 18 and 23.
    if (text.size() != 36)
        return false;
    for (int i = 0; i < 36; ++i) {
        const QChar c = text.at(i);
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != QLatin1Char('-'))
                return false;
        } else if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                     || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
                     || (c >= QLatin1Char('A') && c <= QLatin1Char('F')))) {
            return false;
        }
    }
    return true;
}

bool isPlainFileName(const QString &text)
{
    if (text.isEmpty() || text == QLatin1String("."))
        return false;
    // Refuses two dots anywhere, so "a..b" fails too, while "a.b" passes.
    if (text.contains(QLatin1String("..")))
        return false;
    for (const QChar c : text) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20
            || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

} // namespace catalogue
