/*
 * Holds the state of one download task and announces changes to whatever views are bound to it.
 * Most setters go through assign, which stores a value and reports whether it differed, so a
 * change signal goes out once per real change and after the field is updated. The byte-count
 * setters feed the size texts through the text setters, so a new count reaches a view as formatted
 * text. The control operations are empty here apart from interrupt, which falls back on stop, and
 * retry, which only emits a signal.
 */
#include "tasks/downloadwrapper.h"

#include "base/texthelpers.h"
#include "catalogue/componentobject.h"
#include "catalogue/productobject.h"

#include <QProcess>
#include <QUrl>
#include <QUuid>

#include <cmath>
#include <utility>

// The id is made once and is const, so it stays the same for the object's whole life. Both size
// texts start as the formatted form of 0 to agree with the zero byte counts; setBytesFrom(0) on a
// new task changes nothing and relies on this.
DownloadWrapper::DownloadWrapper(QObject *parent)
    : QObject(parent)
    , m_objectID(QUuid::createUuid().toString(QUuid::WithBraces))
    , m_sizeFrom(formatDataSize(0))
    , m_sizeTo(formatDataSize(0))
{}

DownloadWrapper::~DownloadWrapper() = default;

namespace {

template<typename T>
bool assign(T &field, const T &value)
{
    // Callers emit only on true. Without this test, a handler that writes the same value back
    // would set off another signal.
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

void DownloadWrapper::setDownloadName(const QString &name)
{
    if (assign(m_downloadName, name))
        emit downloadNameChanged();
}

void DownloadWrapper::setDownloadStatus(StatusCodes::Value status)
{
    if (assign(m_downloadStatus, status))
        emit downloadStatusChanged();
}

void DownloadWrapper::setDownloadType(DownloadType::Value type)
{
    if (assign(m_downloadType, type))
        emit downloadTypeChanged();
}

void DownloadWrapper::setStatusText(const QString &text)
{
    if (assign(m_statusText, text))
        emit statusTextChanged();
}

void DownloadWrapper::setRunning(bool running)
{
    if (assign(m_running, running))
        emit runningChanged();
}

void DownloadWrapper::setQueued(bool queued)
{
    if (assign(m_queued, queued))
        emit queuedChanged();
}

void DownloadWrapper::setRetryPossible(bool possible)
{
    if (assign(m_retryPossible, possible))
        emit retryPossibleChanged();
}

void DownloadWrapper::setPaused(bool paused)
{
    if (assign(m_paused, paused))
        emit pausedChanged();
}

// Source and destination are set before the task is listed; views read them once.
void DownloadWrapper::setSource(const QString &source)
{
    m_source = source;
}

void DownloadWrapper::setDestination(const QString &destination)
{
    m_destination = destination;
}

// The comparison is relative: going from 0.5 to 0.5000000000001 counts as no change and sends no
// signal. It is made against the last stored value, so many tiny steps still add up to a change.
void DownloadWrapper::setProgress(double progress)
{
    // qFuzzyCompare treats 0.0 as different from every other value, which is what we want.
    if (m_progress == progress || qFuzzyCompare(m_progress, progress))
        return;
    m_progress = progress;
    emit progressChanged();
}

void DownloadWrapper::setSizeFrom(const QString &text)
{
    if (assign(m_sizeFrom, text))
        emit sizeFromChanged();
}

void DownloadWrapper::setSizeTo(const QString &text)
{
    if (assign(m_sizeTo, text))
        emit sizeToChanged();
}

void DownloadWrapper::setTimeLeft(int seconds)
{
    if (seconds == m_timeLeft)
        return;
    // Negative estimates are stored as 0, so readers never see a time below zero.
    m_timeLeft = std::max(seconds, 0);
    emit timeLeftChanged();
}

void DownloadWrapper::setSpeed(int bytesPerSecond)
{
    if (bytesPerSecond == m_speed)
        return;
    m_speed = std::max(bytesPerSecond, 0);
    emit speedChanged();
}

void DownloadWrapper::setMaxSpeed(int bytesPerSecond)
{
    if (assign(m_maxSpeed, bytesPerSecond))
        emit maxSpeedChanged();
}

void DownloadWrapper::setFilePath(const QString &path)
{
    m_filePath = path;
}

void DownloadWrapper::setBytesFrom(qint64 bytes)
{
    // The text is rebuilt only when the count changes. Two counts that format to the same text
    // send no sizeFromChanged, because setSizeFrom compares again.
    if (assign(m_bytesFrom, bytes))
        setSizeFrom(formatDataSize(bytes));
}

void DownloadWrapper::setBytesTo(qint64 bytes)
{
    if (assign(m_bytesTo, bytes))
        setSizeTo(formatDataSize(bytes));
}

void DownloadWrapper::setFileList(QStringList list)
{
    m_fileList = std::move(list);
}

ProductObject *DownloadWrapper::product() const
{
    // The field is a QPointer to QObject, so the header needs only a forward declaration. The cast
    // holds because setProduct is the only writer and takes a ProductObject.
    return static_cast<ProductObject *>(m_product.data());
}

ComponentObject *DownloadWrapper::component() const
{
    return static_cast<ComponentObject *>(m_component.data());
}

void DownloadWrapper::setProduct(ProductObject *product)
{
    m_product = product;
}

void DownloadWrapper::setComponent(ComponentObject *component)
{
    m_component = component;
}

void DownloadWrapper::start() {}
void DownloadWrapper::stop() {}
void DownloadWrapper::pause() {}
void DownloadWrapper::resume() {}

void DownloadWrapper::interrupt()
{
    // A virtual call, so a kind that overrides only stop() gets its own stop here.
    stop();
}

void DownloadWrapper::retry()
{
    emit retryClicked();
}

void DownloadWrapper::openDestination()
{
    if (m_destination.isEmpty())
        return;
    // The desktop's default handler; the URL form keeps a path from reading as an option.
    QProcess::startDetached(QStringLiteral("xdg-open"),
                            {QUrl::fromLocalFile(m_destination).toString(QUrl::FullyEncoded)});
}
