#pragma once

// The Dorico model's fixture: the test double's standard endpoint sets and the preset files.

#include "account/servicesettings.h"
#include "base/constants.h"
#include "base/settingskeys.h"
#include "tasks/dorico/doricodata.h"
#include "tasks/dorico/doricotemplate.h"
#include "tests/tasks/doricofixture.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace doricofixture;

namespace {

const QString kMember = dorico::productGroups().at(0).at(3);
const QString kKey = dorico::productGroups().at(0).at(0);
const QString kOther = QStringLiteral("0b8e1f2a-5c3d-4e6f-8a9b-0c1d2e3f4a5b");
const QString kUnknown = QStringLiteral("7d6c5b4a-3f2e-4d1c-9b8a-7f6e5d4c3b2a");

QByteArray presetBytes(const QString &name)
{
    return testsupport::readFileBytes(dorico::presetFilePath(name));
}

// The endpoint sets the test double serves, on the fixture the test class holds.
class DoricoModelSets
{
protected:
    Fixture fx;

    // The group key carries A (30) and B (10); another product C (20) and D (40); the
    // excluded software M (5); a product outside the catalogue E (50).
    void serveStandardSet()
    {
        fx.service->setDoricoMetadata(
            kKey, QJsonArray{record("A", 30, "KA-ized Strings KA-ized"), record("B", 10, "Basses", "Strings", true)});
        fx.service->setDoricoMetadata(
            kOther, QJsonArray{record("C", 20, "Horns", "Brass"), record("D", 40, "Flutes", "Woodwinds")});
        fx.service->setDoricoMetadata(dorico::marquelProductId(), QJsonArray{record("M", 5, "Pianos", "Keys")});
        fx.service->setDoricoMetadata(kUnknown, QJsonArray{record("E", 50, "Drums", "Percussion")});
        fx.addProduct(kMember, StatusCodes::Installed);
        fx.addProduct(kOther, StatusCodes::Shop);
        fx.addProduct(dorico::marquelProductId(), StatusCodes::Installed);
    }

    // Seven endpoints a..g in this order.
    void serveSeven()
    {
        QJsonArray records;
        for (int i = 0; i < 7; ++i)
            records.append(record(QString(QChar(u'a' + i)), i + 1));
        fx.service->setDoricoMetadata(kKey, records);
        fx.addProduct(kKey, StatusCodes::Installed);
    }
};

} // namespace
