/*
 * Checks the signature of a setup or uninstaller, passes it to the install helper and turns the
 * helper's answer into the end of the task. start sets m_waiting and returns; one of the three
 * onHelper slots later clears it, deletes the program file and calls end. A slot called while
 * m_waiting is false does nothing, so a run ends once even if the helper reports twice. The static
 * functions build the switch lists that callers set as arguments beforehand.
 */
#include "tasks/installers/softwareinstaller.h"

#include "base/installhelperclient.h"
#include "catalogue/installedstate.h"
#include "catalogue/productobject.h"
#include "platform/codesignature.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <spdlog/spdlog.h>

SoftwareInstaller::SoftwareInstaller(QObject *parent)
    : DownloadWrapper(parent)
    , m_helperClient(new InstallHelperClient(this))
{
    setStatusText(tr("Install pending..."));
    setDownloadType(DownloadType::SoftInstall);
    connect(m_helperClient, &InstallHelperClient::finished, this, &SoftwareInstaller::onHelperFinished);
    connect(m_helperClient, &InstallHelperClient::cancelled, this, &SoftwareInstaller::onHelperCancelled);
    connect(m_helperClient, &InstallHelperClient::userDeclinedHelper, this, &SoftwareInstaller::onHelperDeclined);
    // Queued, so the quit is handled by the event loop after onHelperFinished has returned and not
    // in the middle of it.
    m_quit = [] { QMetaObject::invokeMethod(QCoreApplication::instance(), "quit", Qt::QueuedConnection); };
}

SoftwareInstaller::~SoftwareInstaller() = default;

// Prefers the canonical path, with links resolved. That is empty for a folder that does not exist
// yet, so the cleaned absolute path stands in. On Windows "C:/Audio/VST" ends up as
// /VST64DIR="C:\Audio\VST".
QStringList SoftwareInstaller::setupArguments(const QString &vst2Location)
{
    const QFileInfo folder(vst2Location);
    const QString canonical = folder.canonicalFilePath();
    const QString path = QDir::toNativeSeparators(canonical.isEmpty() ? QDir::cleanPath(folder.absoluteFilePath())
                                                                      : canonical);
    QStringList switches{QStringLiteral("/SP-"), QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES")};
    // The folder is quoted inside the switch: a quote in its name would end the value early and
    // let the rest of the name pass as switches of their own. Such a folder is not passed on;
    // the setup then uses its own default.
    if (path.contains(QLatin1Char('"')))
        spdlog::error("VST2 folder not passed to the setup, its name holds a double quote: {}", path.toStdString());
    else
        switches += QStringLiteral("/VST64DIR=\"") + path + QLatin1Char('"');
    switches += {QStringLiteral("/NORESTART"), QStringLiteral("/FORCECLOSEAPPLICATIONS")};
    return switches;
}

QStringList SoftwareInstaller::uninstallArguments()
{
    return {QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"), QStringLiteral("/NORESTART")};
}

// Differs from setupArguments in /SILENT, which keeps the setup's progress window visible where
// /VERYSILENT hides it, and in /NOCANCEL, which stops the user from breaking off the update
// halfway.
QStringList SoftwareInstaller::selfUpdateArguments()
{
    return {QStringLiteral("/SP-"),
            QStringLiteral("/SILENT"),
            QStringLiteral("/SUPPRESSMSGBOXES"),
            QStringLiteral("/NORESTART"),
            QStringLiteral("/FORCECLOSEAPPLICATIONS"),
            QStringLiteral("/NOCANCEL")};
}

void SoftwareInstaller::start()
{
    if (m_waiting)
        return;
    if (!source().isEmpty() && QFileInfo(source()).isFile()) {
        const platform::CodeSignature signature = platform::verifyCodeSignature(source(),
                                                                                platform::defaultTrustAnchorFile());
        // Both tests are needed: a signature can be valid and still belong to another signer. This
        // end comes before m_waiting is set and before started is emitted, so listeners see
        // cancelled without a started.
        if (!signature.isValid() || signature.signerName != platform::defaultSignerName()) {
            spdlog::error(
                "Setup not run, its signature is not valid: {} ({})", source().toStdString(),
                (signature.isValid() ? QStringLiteral("signed by ") + signature.signerName : signature.errorText)
                    .toStdString());
            deleteInstaller();
            end(StatusCodes::Cancelled, tr("Cancelled!", "Download/Installation cancelled"));
            return;
        }
    }

    // The update of this program runs through the helper too: as an elevated process from a
    // checked copy, like every other setup.
    m_waiting = true;
    // Called after m_waiting is set, since the slots ignore whatever the helper client reports
    // while it is false.
    m_helperClient->runInstall(source(), m_arguments);
    // The path chooses the text alone, for example "unins000.exe" gives "Uninstalling..."; what
    // the program does is decided by m_arguments.
    setStatusText(source().contains(QLatin1String("unins")) ? tr("Uninstalling...") : tr("Installing..."));
    setRunning(true);
    emit started();
}

// Asks the helper client to cancel and does not end the task itself. m_waiting stays true until
// the client answers, so a program that finishes first is still reported as finished.
void SoftwareInstaller::stop()
{
    if (!m_waiting)
        return;
    m_helperClient->cancelInstall();
    setRetryPossible(false);
}

void SoftwareInstaller::deleteInstaller()
{
    if (source().isEmpty() || !QFileInfo(source()).isFile())
        return;
    if (!QFile::remove(source()))
        spdlog::error("Could not delete the setup {}", source().toStdString());
    // The separate signature file belongs to the setup and goes with it. Its result is not
    // checked, as there may be no such file.
    QFile::remove(platform::signatureFilePath(source()));
}

void SoftwareInstaller::updateProduct()
{
    if (ProductObject *item = product())
        refreshSoftwareStatus(item);
}

void SoftwareInstaller::onHelperFinished()
{
    if (!m_waiting)
        return;
    // Cleared before end emits its signal, so that a slot can start the task again.
    m_waiting = false;
    deleteInstaller();
    updateProduct();
    setProgress(1.0);
    end(StatusCodes::Finished, tr("Finished!", "Download/Installation finished"));
    // Comes after end, so slots connected directly to finished have run before the helper is
    // closed and the quit is requested.
    if (m_selfUpdate) {
        InstallHelperClient::closeHelper();
        m_quit();
    }
}

void SoftwareInstaller::onHelperCancelled()
{
    if (!m_waiting)
        return;
    m_waiting = false;
    deleteInstaller();
    // Changes the text and the log; the status is Cancelled either way.
    if (m_helperClient->helperUnreachable()) {
        spdlog::error("Setup not run: the install helper is not running");
        end(StatusCodes::Cancelled, tr("Helper app could not be started!", "Download/Installation cancelled"));
        return;
    }
    end(StatusCodes::Cancelled, tr("Cancelled!", "Download/Installation cancelled"));
}

void SoftwareInstaller::onHelperDeclined()
{
    if (!m_waiting)
        return;
    m_waiting = false;
    deleteInstaller();
    end(StatusCodes::Cancelled, tr("Helper app could not be started!", "Download/Installation cancelled"));
}

// Sets text, status and running state before emitting, so slots read the final values. Any status
// other than Finished is announced as cancelled.
void SoftwareInstaller::end(StatusCodes::Value status, const QString &text)
{
    setStatusText(text);
    setDownloadStatus(status);
    setRunning(false);
    if (status == StatusCodes::Finished)
        emit finished();
    else
        emit cancelled();
}
