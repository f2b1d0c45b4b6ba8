/*
 * Sorts a start argument by its text into a kind with the values that go with it, and prepares
 * arguments for the log. parseStartArgument strips one line feed, tries the link prefixes in turn
 * and, when none fits, the package suffixes; localPackagePath then checks a package name against
 * the disk. Nothing is acted on here: the caller gets a StartArgument and can ask needsWindow and
 * isHeadless what its kind requires. No state is kept between calls, so start-up progress and the
 * argument's origin come in through ArgumentContext.
 */
#include "app/startarguments.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace app {

namespace {

const QLatin1String productLinkPrefix("oa-download://download");
const QLatin1String additionalsLinkPrefix("oa-download://additionals");
const QLatin1String updateCheckPrefix("oa-download://update");
const QLatin1String tokenRequestPrefix("oa-mqtoken");
const QLatin1String signInRedirectPrefix("oa-callback://callback");

// The text after the first "?", or the whole text when there is none.
QString afterFirstQuestionMark(const QString &text)
{
    const qsizetype mark = text.indexOf(QLatin1Char('?'));
    return mark < 0 ? text : text.mid(mark + 1);
}

bool hasPackageSuffix(const QString &text)
{
    return text.endsWith(QLatin1String(".xqjdownload")) || text.endsWith(QLatin1String(".info"))
        || text.endsWith(QLatin1String(".xqjinfo"));
}

// A scheme of two or more letters ("file:", "https:", "oa-download:"): the text is an address,
// which a web page may have written, not a path the user gave.
bool looksLikeUrl(const QString &text)
{
    // One letter before the colon is not enough, so "C:/a.info" still counts as a path while
    // "file:/a.info" does not.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return scheme.match(text).hasMatch();
}

// The absolute path of an existing local file given as a plain path; empty otherwise.
QString localPackagePath(const QString &text, bool fromLaterInstance)
{
    if (text.isEmpty() || looksLikeUrl(text))
        return {};
    if (fromLaterInstance && !QDir::isAbsolutePath(text))
        return {};
    const QFileInfo info(text);
    if (!info.isFile())
        return {};
    return QDir::cleanPath(info.absoluteFilePath());
}

} // namespace

StartArgument parseStartArgument(const QString &argument, const ArgumentContext &context)
{
    StartArgument result;
    result.text = argument.endsWith(QLatin1Char('\n')) ? argument.chopped(1) : argument;
    const QString &text = result.text;

    if (text.startsWith(productLinkPrefix)) {
        result.kind = ArgumentKind::ProductLink;
        const qsizetype mark = text.indexOf(QLatin1Char('?'));
        result.productIds = mark < 0 ? QStringList{text} : text.mid(mark).split(QLatin1Char('?'), Qt::SkipEmptyParts);
    } else if (text.startsWith(additionalsLinkPrefix)) {
        result.kind = ArgumentKind::AdditionalsLink;
        result.value = afterFirstQuestionMark(text);
    } else if (text.startsWith(updateCheckPrefix)) {
        result.kind = ArgumentKind::UpdateCheck;
        result.value = afterFirstQuestionMark(text);
    } else if (text.startsWith(tokenRequestPrefix)) {
        result.kind = ArgumentKind::TokenRequest;
    } else if (context.startupDone && text.startsWith(signInRedirectPrefix)) {
        // Until start-up is done, a redirect falls through to the suffix test and keeps the kind
        // Other.
        result.kind = ArgumentKind::SignInRedirect;
    } else if (hasPackageSuffix(text)) {
        result.value = localPackagePath(text, context.fromLaterInstance);
        if (!result.value.isEmpty())
            result.kind = ArgumentKind::PackageFile;
        else
            result.refusedPackage = true;
    }
    return result;
}

bool needsWindow(ArgumentKind kind)
{
    switch (kind) {
    case ArgumentKind::ProductLink:
    case ArgumentKind::AdditionalsLink:
    case ArgumentKind::SignInRedirect:
    case ArgumentKind::PackageFile: return true;
    default: return false;
    }
}

bool isHeadless(ArgumentKind kind)
{
    // Other is neither headless nor in need of a window, so false here does not mean that
    // needsWindow is true.
    return kind == ArgumentKind::UpdateCheck || kind == ArgumentKind::TokenRequest;
}

QString argumentsForLog(const QStringList &arguments)
{
    QStringList shown;
    shown.reserve(arguments.size());
    for (const QString &argument : arguments) {
        // This prefix is shorter than signInRedirectPrefix, so addresses that parseStartArgument
        // would not take as a redirect are cut too.
        if (!argument.startsWith(QLatin1String("oa-callback:"))) {
            shown.append(argument);
            continue;
        }
        // The query and fragment carry the authorisation code and state.
        const qsizetype cut = argument.indexOf(QRegularExpression(QStringLiteral("[?#]")));
        shown.append(cut < 0 ? argument : argument.left(cut) + QStringLiteral("?<left out>"));
    }
    return shown.join(QLatin1Char(' '));
}

} // namespace app
