#pragma once

#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects every message of Qt's logger while it lives (from any thread), instead of printing it.
class LogCapture {
public:
    LogCapture() {
        current() = this;
        previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() {
        qInstallMessageHandler(previous);
        current() = nullptr;
    }
    QStringList messages(QtMsgType type) const {
        QMutexLocker lock(&mutex);
        QStringList result;
        for (const auto& entry : entries)
            if (entry.first == type)
                result.append(entry.second);
        return result;
    }
    QString all() const {
        QMutexLocker lock(&mutex);
        QStringList result;
        for (const auto& entry : entries)
            result.append(entry.second);
        return result.join(QLatin1Char('\n'));
    }

private:
    static LogCapture*& current() {
        static LogCapture* capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (LogCapture* capture = current()) {
            QMutexLocker lock(&capture->mutex);
            capture->entries.append({type, text});
        }
    }
    QtMessageHandler previous = nullptr;
    mutable QMutex mutex;
    QList<QPair<QtMsgType, QString>> entries;
};
