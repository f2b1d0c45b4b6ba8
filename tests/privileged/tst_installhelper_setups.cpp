/*
 * Runs a helper process and checks from outside what it starts, whom it serves and when it ends. A
 * typical test opens a Connection to the helper's socket, sends an encoded request, compares the
 * qint32 that comes back and then looks at the recorded runs of the stub and the helper's log. In
 * these tests 1 stands for a setup that ran and exited 0, and 2 for the rest: refused, failed,
 * killed or nothing to cancel. Tests that share m_helper rely on a run being recorded before they
 * go on, so they wait for the record and not for a fixed time.
 */
#include "tst_installhelper.h"

// Result 2 does not tell a refused setup from one that ran and failed, so the rows carry "ran" as
// well: "exits 1" expects 2 and true, "unsigned" expects 2 and false.
void tst_InstallHelper::setups_data()
{
    QTest::addColumn<QString>("program"); // "stub" for the signed stub, or a path
    QTest::addColumn<QString>("signer");  // how a copy of the stub is signed ("-": none)
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<qint32>("result");
    QTest::addColumn<bool>("ran");

    // Rows about the signer or the file use this short list, which the helper accepts, so that a
    // refusal there cannot come from the switches.
    const QStringList uninstall{QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
                                QStringLiteral("/NORESTART")};
    const QStringList update{QStringLiteral("/SP-"),
                             QStringLiteral("/SILENT"),
                             QStringLiteral("/SUPPRESSMSGBOXES"),
                             QStringLiteral("/NORESTART"),
                             QStringLiteral("/FORCECLOSEAPPLICATIONS"),
                             QStringLiteral("/NOCANCEL")};
    // Entry 3 of setupSwitches() is the /VST64DIR switch, the same index that the quoted and
    // relative rows below overwrite. A change in the order of that list must be followed in these
    // three places.
    QStringList withoutFolder = TestInstallHelper::setupSwitches();
    withoutFolder.removeAt(3);
    QTest::newRow("exits 0") << "stub"
                             << "setup" << TestInstallHelper::setupSwitches(QStringLiteral("VST Plugins")) << 1 << true;
    QTest::newRow("without a VST2 folder") << "stub"
                                           << "setup" << withoutFolder << 1 << true;
    QTest::newRow("uninstall") << "stub"
                               << "setup" << uninstall << 1 << true;
    QTest::newRow("update") << "stub"
                            << "setup" << update << 1 << true;
    // The text passed to setupSwitches reaches the stub inside its arguments, which is how a row
    // steers it: EXIT=1 makes it fail, CRASH makes it die. Both count as run, with result 2.
    QTest::newRow("exits 1") << "stub"
                             << "setup" << TestInstallHelper::setupSwitches(QStringLiteral("EXIT=1")) << 2 << true;
    QTest::newRow("crashes") << "stub"
                             << "setup" << TestInstallHelper::setupSwitches(QStringLiteral("CRASH")) << 2 << true;
    // setups() replaces just the word inside the quotes, so the helper receives the path with a
    // quote at either end and has to take them off to find the file.
    QTest::newRow("path in quotes") << "\"stub\""
                                    << "setup" << uninstall << 1 << true;
    // Who signed it.
    QTest::newRow("unsigned") << "stub"
                              << "-" << uninstall << 2 << false;
    QTest::newRow("signer in other case") << "stub"
                                          << "lowercase" << uninstall << 2 << false;
    QTest::newRow("other signer") << "stub"
                                  << "other" << uninstall << 2 << false;
    // The signature here is from the signer that is accepted for clients in clients_data, so this
    // row shows that being accepted as a client is not enough to be run as a setup.
    QTest::newRow("a program of the maker, not a setup") << "stub"
                                                         << "maker" << uninstall << 2 << false;
    QTest::newRow("the helper itself") << "helper"
                                       << "" << uninstall << 2 << false;
    // What it is told.
    QTest::newRow("plug-ins of the caller's choice")
        << "stub"
        << "setup"
        << QStringList{QStringLiteral("-platformpluginpath"), QStringLiteral("/tmp/x"), QStringLiteral("-platform"),
                       QStringLiteral("x")}
        << 2 << false;
    // The valid switches come first and in order, so this is refused for the extra entry alone; a
    // check that stopped after the known ones would let it through.
    QTest::newRow("a switch added") << "stub"
                                    << "setup"
                                    << TestInstallHelper::setupSwitches() + QStringList{QStringLiteral("/LOG=/etc/x")}
                                    << 2 << false;
    // The same three switches, last one first. The order counts, not just the set of switches.
    QTest::newRow("switches in another order")
        << "stub"
        << "setup" << QStringList{uninstall.at(2), uninstall.at(1), uninstall.at(0)} << 2 << false;
    // Still one argument, in the place of the folder switch, but its value closes the quote after
    // /opt and goes on with a second switch. A check of just the start and the end of the argument
    // would accept it.
    QStringList quoted = TestInstallHelper::setupSwitches();
    quoted[3] = QStringLiteral("/VST64DIR=\"/opt\" /LOG=\"/etc/x\"");
    QTest::newRow("a quote inside the folder") << "stub"
                                               << "setup" << quoted << 2 << false;
    QStringList relative = TestInstallHelper::setupSwitches();
    relative[3] = QStringLiteral("/VST64DIR=\"VST\"");
    QTest::newRow("a relative folder") << "stub"
                                       << "setup" << relative << 2 << false;
    // One argument full of shell syntax. It is refused as an unknown switch and no shell gets to
    // see it.
    QTest::newRow("a shell's words") << "stub"
                                     << "setup" << QStringList{QStringLiteral("it's; $(rm -rf x) `y`")} << 2 << false;
    QTest::newRow("no switches") << "stub"
                                 << "setup" << QStringList{} << 2 << false;
    // What it is.
    QTest::newRow("missing program") << "/nonexistent/setup"
                                     << "" << uninstall << 2 << false;
    // The search for "stub" in setups() is case-sensitive, so "Setup Stub" is not replaced and
    // goes to the helper as a relative path.
    QTest::newRow("relative path") << "Setup Stub"
                                   << "" << uninstall << 2 << false;
    // The signature is made over the garbage itself and is valid, which leaves the content as the
    // reason for the refusal.
    QTest::newRow("signed, not a program") << "garbage"
                                           << "setup" << uninstall << 2 << false;
    QTest::newRow("a folder") << "/"
                              << "" << uninstall << 2 << false;
    QTest::newRow("8 GiB, sparse, with a setup's signature") << "sparse"
                                                             << "" << uninstall << 2 << false;
}

// Turns the row's keyword into a real file, asks the helper to run it and compares answer,
// recorded runs, log and what is left in the setup folder. A program that matches no keyword, such
// as "/" or "/nonexistent/setup", is sent as it stands.
void tst_InstallHelper::setups()
{
    QFETCH(QString, program);
    QFETCH(QString, signer);
    QFETCH(QStringList, arguments);
    QFETCH(qint32, result);
    QFETCH(bool, ran);

    const QString downloads = testsupport::testRoot() + QStringLiteral("/downloads/");
    // Tests with contains and not with equality because of the row whose path is in quotes. Signer
    // "setup" is left to the next branch, which uses the ready-made m_stub instead of a new copy.
    if (program.contains(QLatin1String("stub")) && signer != QLatin1String("setup")) {
        // The copy is named after its signer, for example downloads/other, or downloads/- for the
        // unsigned one, so rows do not share a file.
        const QString copy = downloads + signer;
        QVERIFY(m_helper.placeStub(copy, signer == QLatin1String("-") ? QString() : signer));
        program.replace(QLatin1String("stub"), copy);
    } else if (program.contains(QLatin1String("stub"))) {
        program.replace(QLatin1String("stub"), m_stub);
    } else if (program == QLatin1String("helper")) {
        program = downloads + QStringLiteral("Orvane Raduziver Installhelper");
        QVERIFY(m_helper.authority().copySigned(TestInstallHelper::helperProgram(), program, QStringLiteral("maker")));
    } else if (program == QLatin1String("garbage")) {
        program = downloads + QStringLiteral("garbage");
        QVERIFY(writeFile(program, QByteArray(5000, 'g')));
        // With the executable bit set, the missing program format is what the helper has to
        // notice, not a missing permission.
        QVERIFY(QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner));
        QVERIFY(m_helper.authority().sign(program, QStringLiteral("setup")));
    } else if (program == QLatin1String("sparse")) {
        program = downloads + QStringLiteral("sparse");
        // The size is 8 * 2^30 = 8589934592 bytes; the shift must be done in qint64 because it
        // does not fit an int. The file is sparse, so it takes hardly any disk space.
        QVERIFY(sparseCopy(m_stub, program, qint64(8) << 30));
        // QFile::copy does not overwrite, so a signature left at this path would make the copy
        // below fail.
        QFile::remove(platform::signatureFilePath(program));
        QVERIFY(QFile::copy(platform::signatureFilePath(m_stub), platform::signatureFilePath(program)));
    }

    Connection connection(m_relay);
    QVERIFY(connection.open(m_helper.socketPath()));
    connection.send(makeRunInstall(program, arguments));
    QCOMPARE(connection.result(), std::optional<qint32>(result));
    // Read after the answer has arrived. For an accepted setup the answer depends on its exit, so
    // its record is complete by then.
    const QList<QStringList> runs = m_helper.recordedRuns();
    QCOMPARE(runs.size(), ran ? 1 : 0);
    // The arguments must arrive as sent, entry by entry. For a refusal the log is polled, as its
    // text may reach the test later than the answer does.
    if (ran)
        QCOMPARE(runs.first(), arguments); // one argument each, no shell in between
    else
        QTRY_VERIFY_WITH_TIMEOUT(m_helper.log().contains(QLatin1String("Setup not run:")), 5000);
    // The checked copies are gone; the folder is the helper's alone.
    QCOMPARE(QDir(m_helper.setupFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    // Masks out the owner's bits and expects nothing to remain: 0700 passes, while 0750 would
    // leave the group's read and execute bits. The User flags are masked too because Qt reports
    // the current user's rights beside the owner's.
    QCOMPARE(QFileInfo(m_helper.setupFolder()).permissions()
                 & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser
                     | QFile::ExeUser),
             QFileDevice::Permissions());
}

// Served as root, the helper opens a setup and its signature with the rights of the user it
// serves: a file that user cannot read is not run, with the same answer as a missing one.
void tst_InstallHelper::setupsAreOpenedWithTheUsersRights_data()
{
    // Names one of four files that the test lays out; the last three rows must give the same
    // answer, so the user learns nothing about a folder he cannot enter.
    QTest::addColumn<QString>("where");
    QTest::addColumn<qint32>("result");
    QTest::newRow("readable by the user") << "open" << 1;
    QTest::newRow("in a folder the user cannot enter") << "closed" << 2;
    QTest::newRow("missing, in that folder") << "missing" << 2;
    QTest::newRow("its signature unreadable by the user") << "signature" << 2;
}

// Places all the files for every row and then picks one, so the rows differ in the path they send
// and in nothing else.
void tst_InstallHelper::setupsAreOpenedWithTheUsersRights()
{
    QFETCH(QString, where);
    QFETCH(qint32, result);
    // The difference between the helper's rights and the user's exists only when the two are
    // different users.
    if (!TestInstallHelper::elevatedMode())
        QSKIP("the helper serves its own user here");
    const QString open = testsupport::testRoot() + QStringLiteral("/open");
    const QString closed = testsupport::testRoot() + QStringLiteral("/closed");
    QVERIFY(m_helper.placeStub(open + QStringLiteral("/setup")));
    QVERIFY(m_helper.placeStub(open + QStringLiteral("/setup2")));
    // The program stays readable and just its signature is closed to other users, which shows that
    // the signature too is opened with the user's rights.
    QVERIFY(QFile::setPermissions(platform::signatureFilePath(open + QStringLiteral("/setup2")), QFile::ReadOwner));
    QVERIFY(m_helper.placeStub(closed + QStringLiteral("/setup")));
    // Comes after placeStub has filled the folder. Without the execute bit for others the user
    // cannot reach any file in it, whatever the permissions of the file itself.
    QVERIFY(QFile::setPermissions(closed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // A value of "where" that is not named here ends up at the missing file, so a new row needs
    // its own branch.
    const QString program = where == QLatin1String("open") ? open + QStringLiteral("/setup")
        : where == QLatin1String("signature")              ? open + QStringLiteral("/setup2")
        : where == QLatin1String("closed")                 ? closed + QStringLiteral("/setup")
                                                           : closed + QStringLiteral("/missing");

    Connection connection(m_relay);
    QVERIFY(connection.open(m_helper.socketPath()));
    connection.send(makeRunInstall(program, TestInstallHelper::setupSwitches()));
    QCOMPARE(connection.result(), std::optional<qint32>(result));
    // The answer alone could be 2 for a setup that ran and failed; the count shows that it was not
    // started.
    QCOMPARE(m_helper.recordedRuns().size(), result == 1 ? 1 : 0);
}

// Uses two requesters and a third connection that just cancels, to show that a cancel is not tied
// to the connection that asked for the setup.
void tst_InstallHelper::cancelKillsOnlyTheLatestSetup()
{
    Connection first(m_relay);
    Connection second(m_relay);
    Connection third(m_relay);
    QVERIFY(first.open(m_helper.socketPath()));
    QVERIFY(second.open(m_helper.socketPath()));
    QVERIFY(third.open(m_helper.socketPath()));

    // Before any setup: 2, nothing killed.
    third.send(makeTextRequest(cancelInstallCommand));
    QCOMPARE(third.result(), std::optional<qint32>(2));

    // The first setup must be on record before the second is requested, otherwise it would be open
    // which of them is the latest. Its sleep is long enough to outlast the cancel, yet ends by
    // itself.
    first.send(makeRunInstall(m_stub, TestInstallHelper::setupSwitches(QStringLiteral("first/SLEEP=3000"))));
    QTRY_COMPARE_WITH_TIMEOUT(m_helper.recordedRuns().size(), 1, 20000);
    // Sleeps far longer than the test waits, so an answer to this request in time can only come
    // from the cancel.
    second.send(makeRunInstall(m_stub, TestInstallHelper::setupSwitches(QStringLiteral("second/SLEEP=120000"))));
    QTRY_COMPARE_WITH_TIMEOUT(m_helper.recordedRuns().size(), 2, 20000);

    // A cancel from any connection kills the setup started last; its requester gets 2.
    third.send(makeTextRequest(cancelInstallCommand));
    QCOMPARE(third.result(), std::optional<qint32>(2));
    QCOMPARE(second.result(), std::optional<qint32>(2));
    // The first runs on to its normal end.
    QCOMPARE(first.result(), std::optional<qint32>(1));
    // The killed setup is answered once: no further result may follow on that connection.
    QCOMPARE(second.result(1000), std::nullopt);

    // On one connection: the cancel's own 2 and then the setup's 2.
    second.send(makeRunInstall(m_stub, TestInstallHelper::setupSwitches(QStringLiteral("third/SLEEP=120000"))));
    // A cancel sent before the setup has started would find nothing to kill, and the setup would
    // then sleep on.
    QTRY_COMPARE_WITH_TIMEOUT(m_helper.recordedRuns().size(), 3, 20000);
    second.send(makeTextRequest(cancelInstallCommand));
    // Both answers are 2, so the test proves that two arrive but not which comes first.
    QCOMPARE(second.result(), std::optional<qint32>(2));
    QCOMPARE(second.result(), std::optional<qint32>(2));
}

// One connection asks for the end and another sits idle, as the request has to close both and not
// just its own.
void tst_InstallHelper::closeHelperEndsIt()
{
    Connection waiting(m_relay);
    QVERIFY(waiting.open(m_helper.socketPath()));
    Connection closing(m_relay);
    QVERIFY(closing.open(m_helper.socketPath()));
    closing.send(makeTextRequest(closeHelperCommand));
    QVERIFY(closing.closedWithoutResult());
    QVERIFY(waiting.closedWithoutResult());
    QVERIFY(m_helper.process().waitForFinished(20000));
    // Tells a regular exit from a crash, which would close the connections in the same way.
    QCOMPARE(m_helper.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_helper.process().exitCode(), 0);
}

// The helper must not outlive the process that started it, even when that process gets no chance
// to tell it. The test puts a shell in between as the starter, since it cannot kill itself.
void tst_InstallHelper::endsWhenItsStarterIsGone()
{
    // The socket file of the first helper has to go, or the wait below could take it for the one
    // of the new helper.
    m_helper.stop();
    QFile::remove(m_helper.socketPath());
    // A shell starts the helper and waits; the shell is then killed.
    QProcess starter;
    starter.setProcessEnvironment(m_helper.environment());
    // With sh -c the first word after the script becomes $0, here the helper's path, and the rest
    // become "$@", so paths with spaces stay whole. The shell prints the background process's ID
    // through $! and then waits, which keeps it alive as the parent.
    starter.start(QStringLiteral("/bin/sh"),
                  QStringList{QStringLiteral("-c"), QStringLiteral("\"$0\" \"$@\" & echo $!; wait"),
                              TestInstallHelper::helperProgram()}
                      + m_helper.arguments());
    QVERIFY(starter.waitForStarted());
    QVERIFY(starter.waitForReadyRead(10000));
    // toLongLong gives 0 for text that is not a number, which the check below catches before the
    // ID is used.
    const qint64 helperPid = starter.readLine().trimmed().toLongLong();
    QVERIFY(helperPid > 0);
    auto connection = std::make_unique<Connection>(m_relay);
    // The socket file can exist before the helper accepts connections, so the attempt is repeated,
    // with a new Connection each time.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_helper.socketPath())
                                 && (connection = std::make_unique<Connection>(m_relay))->open(m_helper.socketPath()),
                             20000);
    // A setup that the starter's end interrupts.
    connection->send(makeRunInstall(m_stub, TestInstallHelper::setupSwitches(QStringLiteral("SLEEP=120000"))));
    QTRY_COMPARE_WITH_TIMEOUT(m_helper.recordedRuns().size(), 1, 20000);

    ::kill(pid_t(starter.processId()), SIGKILL);
    // Collects the killed shell. The helper is not a child of the test, so its end has to be
    // watched by process ID instead.
    QVERIFY(starter.waitForFinished());
    QVERIFY(waitForProcessEnd(helperPid, 20000));
    QVERIFY(connection->closedWithoutResult());
    QCOMPARE(QDir(m_helper.setupFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// The outcome is what the client prints: "result 2" when the helper answered it, "closed" when it
// was turned away, "unreachable" when it could not connect. For a refused client, "why" must
// appear in the log, so that a row cannot pass for another reason.
void tst_InstallHelper::clients_data()
{
    QTest::addColumn<QString>("signer");   // of the client's executable; "-" unsigned
    QTest::addColumn<QString>("variable"); // in its environment
    QTest::addColumn<QString>("kind");     // "plain", "other user", "huge"
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("why"); // what the log says about a refused client
    QTest::newRow("signed by the expected signer") << "maker"
                                                   << ""
                                                   << "plain"
                                                   << "result 2"
                                                   << "";
    QTest::newRow("unsigned") << "-"
                              << ""
                              << "plain"
                              << "closed"
                              << "cannot open";
    QTest::newRow("other signer") << "other"
                                  << ""
                                  << "plain"
                                  << "closed"
                                  << "signed by Someone Else";
    QTest::newRow("signer in other letter case") << "lowercase"
                                                 << ""
                                                 << "plain"
                                                 << "closed"
                                                 << "signed by";
    QTest::newRow("a preloaded library") << "maker"
                                         << "LD_PRELOAD=libm.so.6"
                                         << "plain"
                                         << "closed"
                                         << "started with LD_PRELOAD";
    QTest::newRow("a library path") << "maker"
                                    << "LD_LIBRARY_PATH=/tmp"
                                    << "plain"
                                    << "closed"
                                    << "started with LD_LIBRARY_PATH";
    // An empty value loads nothing, so the helper must look at the value and not just at the name
    // of the variable.
    QTest::newRow("an empty library path does nothing") << "maker"
                                                        << "LD_LIBRARY_PATH="
                                                        << "plain"
                                                        << "result 2"
                                                        << "";
    QTest::newRow("20 GiB executable, sparse, with a copied signature") << "maker"
                                                                        << ""
                                                                        << "huge"
                                                                        << "closed"
                                                                        << "more than a client's may hold";
    // Its signature is read with the user's rights: one he cannot read himself does not count.
    QTest::newRow("signature where the user cannot read it") << "maker"
                                                             << ""
                                                             << "hidden signature"
                                                             << "closed"
                                                             << "Permission denied";
    // Served as root, the helper lets this client connect and then refuses it, with a reason in
    // the log. Otherwise the socket's 0600 mode stops the other user before the helper sees him,
    // so there is nothing to log.
    QTest::newRow("another user") << "maker"
                                  << ""
                                  << "other user" << (TestInstallHelper::elevatedMode() ? "closed" : "unreachable")
                                  << (TestInstallHelper::elevatedMode() ? "is not the user served" : "");
}

// Prepares a client executable, starts it with the row's environment and user, and compares what
// it prints with what the helper logs about its process ID. A second connection is used meanwhile,
// to show that checking one client does not hold up another.
void tst_InstallHelper::clients()
{
    QFETCH(QString, signer);
    QFETCH(QString, variable);
    QFETCH(QString, kind);
    QFETCH(QString, outcome);
    QFETCH(QString, why);
    if (kind == QLatin1String("other user") && ::geteuid() != 0)
        QSKIP("only root can run the client as another user");
    if (kind == QLatin1String("hidden signature") && !TestInstallHelper::elevatedMode())
        QSKIP("the helper reads with its own user's rights here");

    // An empty path means that the client could not be made; the test stops here instead of
    // starting nothing.
    QString client = signedClient(signer,
                                  kind == QLatin1String("hidden signature") ? QStringLiteral("hidden") : QString());
    QVERIFY(!client.isEmpty());
    if (kind == QLatin1String("huge")) {
        const QString huge = client + QStringLiteral("-huge");
        // 20 * 2^30 bytes, again computed in qint64 and stored sparsely. Reading it in full would
        // take the helper long, so the refusal names the size.
        QVERIFY(sparseCopy(client, huge, qint64(20) << 30));
        QFile::remove(platform::signatureFilePath(huge));
        QVERIFY(QFile::copy(platform::signatureFilePath(client), platform::signatureFilePath(huge)));
        client = huge;
    } else if (kind == QLatin1String("hidden signature")) {
        // The valid signature, in a folder only root may enter, linked to from beside the client.
        const QString hidden = testsupport::testRoot() + QStringLiteral("/hidden");
        QVERIFY(QDir().mkpath(hidden));
        QVERIFY(QFile::setPermissions(hidden, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // QFile::rename does not replace an existing file, so one left by an earlier run is
        // removed first.
        QFile::remove(hidden + QStringLiteral("/client.sig"));
        QVERIFY(QFile::rename(platform::signatureFilePath(client), hidden + QStringLiteral("/client.sig")));
        // The first argument is the target and the second the name of the link. Root could follow
        // it to a valid signature; the served user is stopped at the folder.
        QVERIFY(QFile::link(hidden + QStringLiteral("/client.sig"), platform::signatureFilePath(client)));
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Splits at the first equals sign: "LD_PRELOAD=libm.so.6" gives the name and "libm.so.6", and
    // "LD_LIBRARY_PATH=" sets the variable to an empty value.
    if (!variable.isEmpty())
        environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(environment);
    if (kind == QLatin1String("other user")) {
        // The other user is root where the helper serves nobody, else nobody.
        if (!TestInstallHelper::elevatedMode()) {
            // Runs in the child between fork and exec, where just plain system calls are allowed.
            // The group is changed first, because after setuid the process no longer has the right
            // to do it. If either call fails the child exits with 3, so the client never runs as
            // root by mistake.
            process.setChildProcessModifier([] {
                if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                    ::_exit(3);
            });
        }
    } else {
        TestInstallHelper::runAsServedUser(process);
    }
    // Meanwhile another client is served.
    Connection other(m_relay);
    // Opened before the client starts, so that this connection's own check is not part of what is
    // measured.
    QVERIFY(other.open(m_helper.socketPath()));
    process.start(client, {m_helper.socketPath()});
    QVERIFY(process.waitForStarted());
    // Taken while the process runs, since QProcess reports 0 once it has ended and the log is
    // searched by this ID.
    const qint64 pid = process.processId();
    other.send(makeTextRequest(cancelInstallCommand));
    QCOMPARE(other.result(), std::optional<qint32>(2));
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed(), outcome);
    if (!why.isEmpty()) {
        // The log must name this very process and path, which keeps lines about other clients from
        // satisfying the check.
        QTRY_VERIFY_WITH_TIMEOUT(
            m_helper.log().contains(
                QStringLiteral("Client verification failed for PID %1 path: %2").arg(pid).arg(client)),
            5000);
        QVERIFY2(m_helper.log().contains(why), qPrintable(m_helper.log()));
    } else {
        QVERIFY(!m_helper.log().contains(QStringLiteral("Client verification failed for PID %1").arg(pid)));
    }
}

// An unsigned process connects, sends a request and then runs a signed program in its place,
// so that the program would be what the helper finds at the other end.
void tst_InstallHelper::clientThatExecsAfterConnecting_data()
{
    // Without "keep" the signed program inherits the socket; with it a child still holds the
    // connection and can report that the helper closed it.
    QTest::addColumn<bool>("keep");
    QTest::newRow("the connection passed on through the exec") << false;
    QTest::newRow("a child keeps the connection") << true;
}

// The request is a file write, so its effect can be seen on disk: if the helper judged the client
// by the program it finds later, the target would exist.
void tst_InstallHelper::clientThatExecsAfterConnecting()
{
    QFETCH(bool, keep);
    const QString racer = signedClient(QStringLiteral("-"));
    const QString program = testsupport::testRoot() + QStringLiteral("/clients/signed-program");
    QVERIFY(m_helper.authority().copySigned(TestInstallHelper::stubProgram(), program, QStringLiteral("maker")));
    // The program may be started as the served user, who need not own the file, so others get read
    // and execute rights.
    QVERIFY(QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOther | QFile::ReadOther));
    // The outcome depends on timing, so it is tried three times. Each attempt has its own target,
    // race-0.txt to race-2.txt, so that one cannot hide another's result.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QString target = path(QStringLiteral("R/race-%1.txt").arg(attempt));
        // The encoded request is binary and is passed as hex, since a command-line argument cannot
        // hold zero bytes.
        QStringList arguments{QStringLiteral("--exec-after"), m_helper.socketPath(),
                              QString::fromLatin1(encodeRequest(makeWriteFile(target, "raced")).toHex())};
        if (keep)
            arguments << QStringLiteral("--keep");
        // The program and its own argument come last, after the racer's options. The sleep keeps
        // the signed program alive while the helper looks at the process.
        arguments << program << QStringLiteral("/SLEEP=60000");
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ORV_SETUP_RECORD"), QStringLiteral("/dev/null"));
        process.setProcessEnvironment(environment);
        TestInstallHelper::runAsServedUser(process);
        process.start(racer, arguments);
        QVERIFY(process.waitForStarted());
        // An exec keeps the process ID, so this one stands for the unsigned racer and for the
        // signed program after it.
        const qint64 pid = process.processId();
        // The space after the ID keeps 123 from matching a line about 1234.
        QTRY_VERIFY_WITH_TIMEOUT(
            m_helper.log().contains(QStringLiteral("Client verification failed for PID %1 ").arg(pid)), 20000);
        if (keep) {
            QByteArray output;
            // Each read empties the process's buffer, so the pieces are added up across the
            // retries; "closed" may arrive split in two.
            QTRY_VERIFY2_WITH_TIMEOUT((output += process.readAllStandardOutput()).contains("closed"),
                                      QByteArray(output + " / " + m_helper.log().toUtf8()).constData(), 20000);
        }
        process.kill();
        process.waitForFinished();
        // Checked after the refusal is logged and the process is gone. readFile gives "<missing>"
        // for a file that does not exist.
        QCOMPARE(readFile(target), QByteArray("<missing>"));
    }
}

// Checks the socket and then its folder, because the mode of the socket means little if others may
// replace it.
void tst_InstallHelper::socketIsPrivate()
{
    struct stat status = {};
    // lstat does not follow links, so a symbolic link to a socket would fail the next check.
    QCOMPARE(::lstat(QFile::encodeName(m_helper.socketPath()).constData(), &status), 0);
    QVERIFY(S_ISSOCK(status.st_mode));
    QCOMPARE(status.st_mode & 0777, mode_t(0600));
    // Served as root, the helper must hand the socket to the served user: with mode 0600 he could
    // not connect to one that root owns.
    QCOMPARE(status.st_uid, TestInstallHelper::elevatedMode() ? uid_t(TestInstallHelper::servedUser) : ::getuid());
    QCOMPARE(::lstat(QFile::encodeName(QFileInfo(m_helper.socketPath()).path()).constData(), &status), 0);
    QVERIFY(S_ISDIR(status.st_mode));
    // 022 are the write bits of group and others. Whoever can write to the folder could remove the
    // socket and put another in its place.
    QCOMPARE(status.st_mode & 022, mode_t(0));
}

// pkexec finds the helper's action by the path the program starts it with, and its prompt then
// names the program.
void tst_InstallHelper::polkitPolicyNamesTheHelper()
{
    const QDir actions(testsupport::binDir() + QStringLiteral("/../share/polkit-1/actions"));
    const QStringList policies = actions.entryList({QStringLiteral("*.policy")}, QDir::Files);
    // The test reads the first policy, so a second file in the folder would leave it open which
    // one was checked.
    QCOMPARE(policies.size(), 1);
    QFile file(actions.filePath(policies.first()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString id;
    QString allowActive;
    QString execPath;
    QString message;
    // Goes through the start tags and keeps the text of those it needs; a tag that occurs twice
    // leaves its last value. atEnd is also true after a parse error, so hasError has to be asked
    // once the loop is done.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("action"))
            id = xml.attributes().value(QLatin1String("id")).toString();
        else if (xml.name() == QLatin1String("allow_active"))
            allowActive = xml.readElementText();
        else if (xml.name() == QLatin1String("message"))
            message = xml.readElementText();
        else if (xml.name() == QLatin1String("annotate")
                 && xml.attributes().value(QLatin1String("key"))
                     == QLatin1String("org.freedesktop.policykit.exec.path"))
            execPath = xml.readElementText();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(policies.first(), id + QStringLiteral(".policy"));
    QVERIFY(id.endsWith(QLatin1String(".installhelper")));
    // polkit asks for an administrator's authentication and keeps it for a short while, so that a
    // helper started again soon does not prompt again.
    QCOMPARE(allowActive, QStringLiteral("auth_admin_keep"));
    QVERIFY(message.contains(QLatin1String("Orvane Raduziver")));
    // The path the program passes to pkexec: its own folder, links resolved.
    QCOMPARE(execPath, QFileInfo(TestInstallHelper::helperProgram()).canonicalFilePath());
}
