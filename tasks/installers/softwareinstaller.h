#pragma once

#include "tasks/downloadwrapper.h"

#include <functional>

class InstallHelperClient;

// Runs one program of the maker's software through the install helper: a setup after its
// download, a dropped setup, an uninstaller, or the setup of this program's own update.
//
// A file that exists at source must carry a valid signature of the expected signer before it
// is sent; the helper checks it again on its own copy. The task ends once per run, with
// finished when the helper reports success (the program exited normally with code 0) and with
// cancelled otherwise. The program file is deleted at either end.
//
// The update of this program itself (selfUpdate) runs the same way; once it succeeded the
// helper is closed and the program quits. A failed update leaves the program running.
class SoftwareInstaller : public DownloadWrapper
{
    Q_OBJECT

public:
    explicit SoftwareInstaller(QObject *parent = nullptr);
    ~SoftwareInstaller() override;

    QStringList arguments() const { return m_arguments; }
    void setArguments(const QStringList &arguments) { m_arguments = arguments; }
    bool selfUpdate() const { return m_selfUpdate; }
    void setSelfUpdate(bool selfUpdate) { m_selfUpdate = selfUpdate; }
    InstallHelperClient *helperClient() const { return m_helperClient; }

    // The switches of a setup, of an uninstaller and of this program's update, in order.
    static QStringList setupArguments(const QString &vst2Location);
    static QStringList uninstallArguments();
    static QStringList selfUpdateArguments();

    // How a finished update ends the program: by default the application is asked to quit
    // through its meta-object. Tests replace it.
    void setQuitRequest(std::function<void()> quit) { m_quit = std::move(quit); }

    Q_INVOKABLE void start() override;
    Q_INVOKABLE void stop() override;

private Q_SLOTS:
    void deleteInstaller();
    void updateProduct();

private:
    void onHelperFinished();
    void onHelperCancelled();
    void onHelperDeclined();
    void end(StatusCodes::Value status, const QString &text);

    QStringList m_arguments;
    bool m_selfUpdate = false;
    bool m_waiting = false; // a result of the helper ends the current run
    InstallHelperClient *m_helperClient;
    std::function<void()> m_quit;
};
