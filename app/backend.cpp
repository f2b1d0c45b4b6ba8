#include "app/backend.h"

#include "account/apixqj.h"
#include "catalogue/productmodel.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QLocalSocket>

namespace {

// Sends "closehelper" to the install helper on a connection of its own and waits at most
// 1000 ms for the write; nothing happens when no helper listens.
// Merge note: the install helper client of the tasks takes this over.
void closeInstallHelper()
{
    QLocalSocket socket;
    socket.connectToServer(QStringLiteral("oainstallserver"), QIODevice::ReadWrite);
    const QDeadlineTimer deadline(1000);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return;
    QByteArray request;
    QDataStream out(&request, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_13);
    out << QStringLiteral("closehelper");
    socket.write(request);
    while (socket.bytesToWrite() > 0 && !deadline.hasExpired()) {
        if (!socket.waitForBytesWritten(int(qMax<qint64>(deadline.remainingTime(), 0))))
            break;
    }
    socket.disconnectFromServer();
}

} // namespace

Backend::Backend(QObject *parent)
    : QObject(parent)
{
    // The web API client is the first child.
    m_apiXQJ = new APIXQJ(this);
    m_productModel = new ProductModel(m_apiXQJ, this);

    // A sign-in starts the catalogue requests.
    connect(m_apiXQJ, &APIXQJ::loginSuccess, m_productModel, &ProductModel::loadProducts);
}

Backend::~Backend()
{
    closeInstallHelper();
}

bool Backend::handleArguments(const QStringList &arguments)
{
    // The program path and every argument not yet understood are ignored; the window is wanted.
    // A sign-in redirect counts only from a later instance, once start-up is done.
    const bool startupDone = m_startupDone;
    m_startupDone = true;
    for (const QString &argument : arguments) {
        if (startupDone && argument.startsWith(QLatin1String("oa-callback://callback")))
            m_apiXQJ->passAuthCallback(argument);
    }
    return true;
}
