#pragma once

#include <QStringList>

class QQmlEngine;

namespace testsupport {

// From this call on, a warning from the program's own QML fails the test function that is
// running: one that names a file of the "gui" module (below "qrc:/gui/") or a file below one
// of the given folders (a Quick Test's own files). A warning the test expects
// (QTest::ignoreMessage, TestCase.ignoreWarning) still passes.
//
// The message handler that does it sits in front of the test log's own, so call this once the
// log has started (initTestCase). A Quick Test starts its log only after it made its engine:
// there pass the engine (qmlEngineAvailable), whose errors (bindings, scripts, types) then
// fail the test as well.
void failOnQmlWarnings(QQmlEngine *engine = nullptr, const QStringList &testFolders = {});

// The test program's exit code: `failed` (the test run's own), else 1 when such warnings were
// seen while no test function ran (each printed as a failure), else 0.
int qmlWarningsResult(int failed);

} // namespace testsupport
