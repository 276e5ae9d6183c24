// The sound player module: a QSoundEffect made anew for each play, a child
// of the application object, so it goes with it. The QPointer notices that,
// and without an application object nothing is played.
#include "playermodule.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QSoundEffect>
#include <QString>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <QtPlugin>

namespace WaveBld {

namespace {

constexpr char kProgramName[] = "CW Morvik Trainer";

QPointer<QSoundEffect> current;
// QSoundEffect caches a file's sound by URL: each play gets a URL of its own
// so that a rewritten file is read anew.
unsigned long long version = 0;

// QSoundEffect reads its file on a thread of Qt's own; a program that ends
// while a read is under way leaves that read's objects behind. The
// application's end therefore waits (at most a second) for the current
// sound to finish loading.
void settleAtExit() {
    QElapsedTimer waited;
    waited.start();
    while (current && current->status() == QSoundEffect::Loading && waited.elapsed() < 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    delete current.data();
}

// Qt Multimedia names its connection to the sound server "QtPulseAudio:PID",
// which the desktop's sound settings show as the program's name. libpulse
// reads properties from the environment when the connection is made;
// PULSE_PROP_OVERRIDE_* ones replace what the program set. Set before the
// first sound, the settings show the trainer's name and icon. What the user
// set in the environment is kept.
void nameTheProgramForTheSoundServer() {
    if (!qEnvironmentVariableIsSet("PULSE_PROP_OVERRIDE_application.name")) {
        qputenv("PULSE_PROP_OVERRIDE_application.name", kProgramName);
    }
    if (!qEnvironmentVariableIsSet("PULSE_PROP_application.icon_name")) {
        qputenv("PULSE_PROP_application.icon_name", MORVIK_APP_ID);
    }
}

void playFile(const QString& path) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    static const bool named = (nameTheProgramForTheSoundServer(), true);
    Q_UNUSED(named);
    static const bool settles = (qAddPostRoutine(settleAtExit), true);
    Q_UNUSED(settles);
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

class QSoundEffectPlayer : public QObject, public PlayerModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MORVIK_PLAYER_MODULE_IID)
    Q_INTERFACES(WaveBld::PlayerModule)

public:
    void play(const QString& path) override { playFile(path); }
    void stop() override {
        if (current) current->stop();
    }
};

}  // namespace

}  // namespace WaveBld

#include "player_module.moc"
