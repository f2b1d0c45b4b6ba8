#pragma once

#include <QStringList>

namespace fakeservice {

// Collects every Qt message of the test program, so a test can check that no sign-in
// secret ever reached a log line.
class MessageLog
{
public:
    static void install();
    static void clear();
    // The first collected line that carries an authorization code or one of the secrets;
    // empty when there is none.
    static QString lineWithSecret(const QStringList &secrets);
};

} // namespace fakeservice
