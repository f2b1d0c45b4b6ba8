#pragma once

#include "tests/support/fakeservice/fileroutes.h"
#include "tests/support/swarm/swarm.h"

#include <QString>

#include <memory>

namespace demo {

// One owned library of the test double's catalogue made downloadable end to end: its volume
// files (every file the catalogue names for it) are written and seeded by a loopback swarm
// (opentracker and our seeder), and the swarm's metainfo file is served at the file id of the
// library's download. For the demo script and the demo test.
class LibrarySwarm
{
public:
    LibrarySwarm(fakeservice::FakeService &service, fakeservice::FileRoutes &files, const QString &workDir);
    ~LibrarySwarm();

    // Picks the library, writes and seeds it; false with error() when something fails.
    bool start(int timeoutMs = 20000);

    QString productName() const { return productName_; }
    QString productId() const { return productId_; }
    QString fileId() const { return fileId_; }
    // The library's volume files, by name.
    QStringList fileNames() const { return fileNames_; }
    QString error() const { return error_; }

private:
    bool pickLibrary();

    fakeservice::FakeService &service_;
    fakeservice::FileRoutes &files_;
    QString workDir_;
    std::unique_ptr<swarm::Swarm> swarm_;
    QString productName_;
    QString productId_;
    QString componentId_;
    QString fileId_;
    QStringList fileNames_;
    QString error_;
};

} // namespace demo
