/*
 * Fills an endpoint from its JSON record once, at construction, and afterwards changes it only
 * through setters that signal real changes. The setters share one macro, so they all compare,
 * store and then emit in the same order.
 */
#include "tasks/dorico/doricoobject.h"

#include <QJsonValue>

// The owned, installed and enabled marks are not read from the record; they start as false and
// wait for their setters. The name replacement covers every occurrence, so "Piano KA-ized" becomes
// "Piano Studio".
DoricoObject::DoricoObject(const QJsonObject &record, const QString &productId, QObject *parent)
    : QObject(parent)
    , m_priority(record.value(QLatin1String("Priority")).toInt())
    , m_endPointName(record.value(QLatin1String("EndPointName"))
                         .toString()
                         .replace(QLatin1String("KA-ized"), QLatin1String("Studio")))
    , m_endPointConfigID(record.value(QLatin1String("EndPointConfigID")).toString())
    , m_instrumentGroup(record.value(QLatin1String("InstrumentGroup")).toString())
    , m_instrumentInfo(record.value(QLatin1String("InstrumentInfo")).toString())
    , m_lowResource(record.value(QLatin1String("LowResource")).toBool())
    , m_productId(productId)
{}

// An equal value returns early, which keeps listeners quiet and stops two-way bindings from
// looping. The member is stored before the signal, so a slot that reads it sees the new value.
#define ORV_DORICO_SETTER(Setter, Type, member, Signal)                                                                \
    void DoricoObject::Setter(Type value)                                                                              \
    {                                                                                                                  \
        if (member == value)                                                                                           \
            return;                                                                                                    \
        member = value;                                                                                                \
        emit Signal();                                                                                                 \
    }

// Each line needs a matching setter and signal declared in the class. Strings are taken by const
// reference, flags by value.
ORV_DORICO_SETTER(setEndPointName, const QString &, m_endPointName, endPointNameChanged)
ORV_DORICO_SETTER(setInstrumentInfo, const QString &, m_instrumentInfo, instrumentInfoChanged)
ORV_DORICO_SETTER(setProductOwned, bool, m_productOwned, productOwnedChanged)
ORV_DORICO_SETTER(setProductInstalled, bool, m_productInstalled, productInstalledChanged)
ORV_DORICO_SETTER(setEnabled, bool, m_enabled, enabledChanged)

#undef ORV_DORICO_SETTER
