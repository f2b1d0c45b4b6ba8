#include "app/backend.h"

#include "account/apixqj.h"
#include "base/installhelperclient.h"
#include "catalogue/additionalsmodel.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productmodel.h"
#include "tasks/additionalsdownload.h"
#include "tasks/clientupdatetasks.h"
#include "tasks/downloadmodel.h"
#include "tasks/installtaskfactory.h"
#include "tasks/transfertaskfactory.h"

Backend::Backend(QObject *parent)
    : QObject(parent)
{
    // The web API client is the first child.
    m_apiXQJ = new APIXQJ(this);
    m_apiXQJ->setClientUpdater(std::make_unique<ClientUpdateTasks>());
    registerAdditionalsDownloads();
    m_additionalsModel = new AdditionalsModel(m_apiXQJ, this);
    m_downloadModel = new DownloadModel(m_apiXQJ, this);
    m_downloadModel->setTaskFactory(
        std::make_unique<TransferTaskFactory>(m_apiXQJ, std::make_unique<InstallTaskFactory>()));
    m_productModel = new ProductModel(m_apiXQJ, this);

    // A sign-in starts the catalogue requests; a sign-out stops every task and empties the models.
    connect(m_apiXQJ, &APIXQJ::loginSuccess, m_productModel, &ProductModel::loadProducts);
    connect(m_apiXQJ, &APIXQJ::logoutSuccess, this, [this] {
        m_downloadModel->cancelAllDownloads();
        resetAllModels();
    });

    // The tasks ask the catalogue for its records; answered directly, as the signals' return values.
    connect(m_downloadModel, &DownloadModel::requestProductObject, m_productModel,
        [this](const QString &guid) { return m_productModel->getProductFromGuid(guid); }, Qt::DirectConnection);
    connect(m_downloadModel, &DownloadModel::requestProducts, m_productModel,
        [this] { return m_productModel->products(); }, Qt::DirectConnection);
}

void Backend::resetAllModels()
{
    m_additionalsModel->clear();
    m_downloadModel->clearTasks();
    m_productModel->clearModel();
}

Backend::~Backend()
{
    InstallHelperClient::closeHelper();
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
