// Helpers the configuration program's GUI tests share: the settings file beside the test
// executable, its written form, the modal error box closed from a timer, and the guard that
// closes a box nobody expected.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QList>
#include <QMessageBox>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QXmlStreamReader>
#include <QtTest>
#include <memory>

#include "framework/FolderItem.h"

namespace cfgtest {

inline QString SettingsPath() {
    return lwfw::ProgramFolder() + QStringLiteral("LWClient.xml");
}

inline void WriteSettings(const QByteArray& bytes) {
    QFile file(SettingsPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        qFatal("cannot write the settings file");
    }
}

inline QByteArray ReadSettings() {
    QFile file(SettingsPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// With any temporary file a save killed in a run before left beside it, which would fail
// every later test that looks for leftovers.
inline void RemoveSettings() {
    QFile::remove(SettingsPath());
    const QDir folder(lwfw::ProgramFolder());
    for (const QString& name : folder.entryList({QStringLiteral(".LWClient.xml.*")},
                                                QDir::Files | QDir::Hidden | QDir::System)) {
        QFile::remove(folder.filePath(name));
    }
}

inline QByteArray SettingsXml(const QString& type, const QString& url, const QString& path) {
    QString xml = QStringLiteral(
                      "<Settings><DestinationType>%1</DestinationType>"
                      "<DestinationURL>%2</DestinationURL>"
                      "<DestinationPath>%3</DestinationPath></Settings>")
                      .arg(type.toHtmlEscaped(), url.toHtmlEscaped(), path.toHtmlEscaped());
    return xml.toUtf8();
}

// The root's name, then each child element with its text, in document order.
using Written = QList<QPair<QString, QString>>;
inline Written ParseSettings(const QByteArray& bytes) {
    Written result;
    QXmlStreamReader reader(bytes);
    int depth = 0;
    while (reader.readNext() != QXmlStreamReader::Invalid && !reader.atEnd()) {
        if (reader.isStartElement()) {
            ++depth;
            if (depth == 1) {
                result.append({reader.name().toString(), QString()});
            } else if (depth == 2) {
                const QString name = reader.name().toString();
                result.append({name, reader.readElementText()});
                --depth;
            }
        } else if (reader.isEndElement()) {
            --depth;
        }
    }
    if (reader.hasError()) {
        result.append({QStringLiteral("parse error"), reader.errorString()});
    }
    return result;
}

inline Written Expected(const QString& type, const QString& url, const QString& path) {
    return {{QStringLiteral("Settings"), QString()},
            {QStringLiteral("DestinationType"), type},
            {QStringLiteral("DestinationURL"), url},
            {QStringLiteral("DestinationPath"), path}};
}

// Arms a timer that closes the next modal message box and keeps its text. The timer fires
// inside the box's own event loop, so the box is up when it looks. Disarmed when it goes.
class MessageBoxCloser {
  public:
    MessageBoxCloser() : state_(std::make_shared<State>()) { Arm(state_); }
    ~MessageBoxCloser() { state_->disarmed = true; }
    MessageBoxCloser(const MessageBoxCloser&) = delete;
    MessageBoxCloser& operator=(const MessageBoxCloser&) = delete;

    const QString& Text() const { return state_->text; }
    int Count() const { return state_->count; }
    QMessageBox::Icon Icon() const { return state_->icon; }
    Qt::TextFormat Format() const { return state_->format; }
    QMessageBox::StandardButtons Buttons() const { return state_->buttons; }

  private:
    struct State {
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        Qt::TextFormat format = Qt::AutoText;
        QMessageBox::StandardButtons buttons;
        int count = 0;
        int misses = 0;
        bool disarmed = false;
    };

    static void Arm(const std::shared_ptr<State>& state) {
        QTimer::singleShot(0, qApp, [state] {
            if (state->disarmed) {
                return;
            }
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                if (++state->misses < 100) {
                    Arm(state);
                }
                return;
            }
            state->text = box->text();
            state->icon = box->icon();
            state->format = box->textFormat();
            state->buttons = box->standardButtons();
            ++state->count;
            box->done(QMessageBox::Ok);
        });
    }

    std::shared_ptr<State> state_;
};

// Closes every modal box that is still up after half a second, which no MessageBoxCloser
// does, and keeps its text: a test whose load or save fails by surprise then fails at once
// (check Closed() in cleanup) instead of waiting on the box until the test timeout.
class UnexpectedBoxGuard {
  public:
    UnexpectedBoxGuard() {
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Check(); });
        timer_.start(500);
    }
    UnexpectedBoxGuard(const UnexpectedBoxGuard&) = delete;
    UnexpectedBoxGuard& operator=(const UnexpectedBoxGuard&) = delete;

    const QStringList& Closed() const { return closed_; }

  private:
    void Check() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal != seen_) {
            seen_ = modal;  // a box that has just come up gets its closer's time
            return;
        }
        seen_ = nullptr;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            closed_ << box->text();
            box->done(QMessageBox::Ok);
        } else {
            closed_ << modal->windowTitle();
            modal->close();
        }
    }

    QTimer timer_;
    QPointer<QWidget> seen_;
    QStringList closed_;
};

// Ends one test's guard; a box that it had to close fails the test.
inline void EndBoxGuard(std::unique_ptr<UnexpectedBoxGuard>& guard) {
    const QStringList closed = guard ? guard->Closed() : QStringList();
    guard.reset();
    QVERIFY2(closed.isEmpty(), qPrintable(QStringLiteral("an unexpected message box was closed: ") +
                                          closed.join(QStringLiteral(" | "))));
}

}  // namespace cfgtest
