/*
 * Decides whether an argument list is one of a few fixed command lines. The list is compared with
 * each form position by position, so a missing, extra or reordered switch fails. Only the folder
 * switch may vary, and isFolderSwitch() checks its value.
 */
#include "privileged/setupswitches.h"

#include "privileged/logtext.h"

#include <array>

namespace {

const QString vst64Dir = QStringLiteral("/VST64DIR=");

bool isFolderSwitch(const QString &argument)
{
    if (!argument.startsWith(vst64Dir))
        return false;
    const QString value = argument.mid(vst64Dir.size());
    // Three characters are the least that can hold a folder: "" has two and a lone quote one.
    // /VST64DIR="/opt/vst" passes, while the same without quotes does not.
    if (value.size() < 3 || !value.startsWith(QLatin1Char('"')) || !value.endsWith(QLatin1Char('"')))
        return false;
    const QString folder = value.mid(1, value.size() - 2);
    if (!folder.startsWith(QLatin1Char('/')))
        return false;
    for (const QChar c : folder) {
        if (c == QLatin1Char('"') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

} // namespace

bool isSetupCommandLine(const QStringList &arguments, QString *why)
{
    // The bare vst64Dir entry marks the place where isFolderSwitch() decides instead of an exact
    // comparison.
    static const std::array<QStringList, 4> forms{{
        {QStringLiteral("/SP-"), QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"), vst64Dir,
         QStringLiteral("/NORESTART"), QStringLiteral("/FORCECLOSEAPPLICATIONS")},
        {QStringLiteral("/SP-"), QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
         QStringLiteral("/NORESTART"), QStringLiteral("/FORCECLOSEAPPLICATIONS")},
        {QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"), QStringLiteral("/NORESTART")},
        {QStringLiteral("/SP-"), QStringLiteral("/SILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
         QStringLiteral("/NORESTART"), QStringLiteral("/FORCECLOSEAPPLICATIONS"), QStringLiteral("/NOCANCEL")},
    }};
    for (const QStringList &form : forms) {
        // Equal length keeps the index below in range for both lists. Two forms have six entries,
        // so a mismatch moves on to the next form.
        if (form.size() != arguments.size())
            continue;
        bool same = true;
        for (qsizetype i = 0; same && i < form.size(); ++i)
            same = form.at(i) == vst64Dir ? isFolderSwitch(arguments.at(i)) : form.at(i) == arguments.at(i);
        if (same)
            return true;
    }
    *why = QStringLiteral("switches other than a setup's, an uninstall's or an update's: ")
        + logText(arguments).join(QLatin1Char(' '));
    return false;
}
