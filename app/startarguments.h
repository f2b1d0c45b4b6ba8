#pragma once

#include <QString>
#include <QStringList>

// How one start argument (the process's own, or a later instance's message) is read.
namespace app {

enum class ArgumentKind {
    ProductLink,     // "oa-download://download?id?id...", needs the window
    AdditionalsLink, // "oa-download://additionals?name", needs the window
    UpdateCheck,     // "oa-download://update?product", headless
    TokenRequest,    // "oa-mqtoken", headless
    SignInRedirect,  // "oa-callback://callback...", needs the window; only once start-up is done
    PackageFile,     // an existing local package file given as a plain path, needs the window
    Other,           // ignored (the program path among them)
};

struct StartArgument
{
    ArgumentKind kind = ArgumentKind::Other;
    // The argument without its trailing line feed.
    QString text;
    // ProductLink: the product ids. AdditionalsLink and UpdateCheck: the value after the
    // first "?" (the whole argument when there is none). PackageFile: the absolute path.
    QStringList productIds;
    QString value;
    // Named like a package file but not an existing local file given as a plain path.
    bool refusedPackage = false;
};

struct ArgumentContext
{
    // The first call has completed: a sign-in redirect counts from now on.
    bool startupDone = false;
    // The argument came from a later instance, whose working folder is not ours: a package
    // file must then be given as an absolute path.
    bool fromLaterInstance = false;
};

// Reads one argument: one trailing line feed removed, then the first matching kind in the
// order of ArgumentKind. All comparisons are case-sensitive.
StartArgument parseStartArgument(const QString &argument, const ArgumentContext &context);

bool needsWindow(ArgumentKind kind);
bool isHeadless(ArgumentKind kind);

// The arguments joined by blanks for the log; the query of a sign-in redirect (the
// authorisation code) is left out.
QString argumentsForLog(const QStringList &arguments);

} // namespace app
