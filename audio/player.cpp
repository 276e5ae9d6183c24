// The sound player: a QSoundEffect made anew for each play, a child of the
// application object, so it goes with it. The QPointer notices that, and
// without an application object nothing is played.
#include "player.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSoundEffect>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

namespace WaveBld::player {

namespace {

QPointer<QSoundEffect> current;
// QSoundEffect caches a file's sound by URL: each play gets a URL of its own
// so that a rewritten file is read anew.
unsigned long long version = 0;

}  // namespace

void play(const QString& path) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    // A QSoundEffect keeps up to two seconds of the sound it read ahead, even
    // across stop() and setSource(), and plays them before the next sound: a
    // new one per play starts clean.
    delete current.data();
    current = new QSoundEffect(app);
    QUrl url = QUrl::fromLocalFile(path);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("v"), QString::number(++version));
    url.setQuery(query);
    current->setSource(url);
    current->play();  // starts once loaded; a missing or bad file plays nothing
}

void stop() {
    if (current) current->stop();
}

}  // namespace WaveBld::player
