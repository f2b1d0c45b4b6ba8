#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

// One installable unit of a package, addressed by its index in Package::components().
struct PackageComponent
{
    QString name;
    QString file; // compared by the install task with its own file lists
    QString id;
    bool available = true; // its source data lie beside the descriptor
    bool required = true;
    qint64 size = 0; // installed size in bytes
    int contentVersion = 1;
};

// Base of every package type: the descriptor's envelope and the operations the install task
// drives a package with.
//
// Contract of every type: install() returns at once (the work runs on threads the package
// owns); each install it started ends with exactly one of finished(), cancelled() or
// aborted(), emitted from the package's worker, and aborted() is preceded by logText() with
// the reason. When install() returns false it has already emitted logText() and aborted().
// The destructor asks a running install to stop and waits for its worker.
class Package : public QObject
{
    Q_OBJECT

public:
    ~Package() override;

    virtual double progress() = 0; // 0..1; 0 while nothing is selected
    virtual double stepValue() = 0;
    virtual double elapsedSeconds() = 0;
    virtual QString sourceFolder() = 0;
    virtual bool install(const QString &target, const QSet<int> &components) = 0;
    virtual void cancel() = 0;
    virtual QString statusText() = 0;
    virtual QStringList contentFolders() = 0;
    virtual void registerContentFolder(const QString &folder) = 0;
    virtual QString lastInstallDir() = 0;
    // Every folder and file the installs of this object created, in creation order. Read it
    // only while no install runs.
    virtual QStringList installedFiles() = 0;
    virtual std::vector<PackageComponent> components();
    virtual bool isComponentAvailable(int index);
    virtual qint64 componentSize(int index);
    virtual QStringList productNames();
    virtual QString typeName() = 0;
    QString installFolder() const { return installFolderName; }

    QString title;
    QString description;
    QString id;
    QString productGuid;
    QString componentGuid;
    QString created;
    QString licenseAgreement;
    // The folder install() creates under its target; the install task may assign it after
    // opening the package and before install().
    QString installFolderName;

signals:
    void logText(const QString &text);
    void cancelled();
    void finished();
    void checksumError();
    void checksumVerificationFinished();
    void aborted();

protected:
    explicit Package(QObject *parent = nullptr);
};
