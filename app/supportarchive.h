#pragma once

#include "app/supportsnapshot.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The support archive: a ZIP file on the desktop with the four reports, a copy of the products
// database, the settings files of the maker's programs and every log file, for the maker's
// support.
namespace app {

// Where the archive's parts come from and where it goes.
struct SupportArchiveFolders
{
    QString desktop;            // the archive's folder; created when missing
    QString organisationFolder; // the maker's folder of the roaming application data ("XQJ")
    QString userDatabase;       // the products database file

    // The user's desktop, the organisation folder above the program's data folder, and the
    // products database file.
    static SupportArchiveFolders standard();
};

struct SupportArchiveResult
{
    QString archivePath; // the archive, when it was made
    QString error;       // why it was not, otherwise
};

// "XQJ Support File_" + the user name as a safe file-name component + "_" + the local time as
// "yyyy-MM-dd_HHmm" + ".zip".
QString supportArchiveName(const QString &userName, const QDateTime &localTime);

// The text with every character that is not allowed in a file name on the common systems
// (control characters, / \ : * ? " < > |) replaced by "_", cut to at most 200 bytes of UTF-8.
QString safeFileNameComponent(const QString &text);

// The text with the values of sign-in credentials replaced by "<removed>": values of keys whose
// name ends in "token", "secret", "password" or "passwd" (access_token, client_secret, ...), is
// "pwd", "code" or "code_verifier", or names an auth or API key (authBrokerKey, api_key); the
// "code" parameter of an address; the credentials after "Bearer" or "Basic"; the rest of a
// "Cookie:" or "Set-Cookie:" line; a bare JSON web token. Also where the text is
// percent-encoded: such a line comes out decoded.
QString redactCredentials(const QString &text);

// The whole job: asks the system for its description, writes the reports and copies into a
// private working folder, packs it into the archive on the desktop (replacing an archive of the
// same name) and removes the working folder. A report or file that cannot be read or copied is
// left out (and logged); the result is an error only when the archive itself was not made.
// Blocks; runs on a pool thread and reads nothing but the snapshot and the files.
SupportArchiveResult writeSupportArchive(const SupportSnapshot &snapshot,
                                         const SupportArchiveFolders &folders = SupportArchiveFolders::standard());

} // namespace app
