// Loading the window's modules with Qt's plugin loader, which also checks
// that a module was built for this Qt before it runs any of its code.
#include "modules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPluginLoader>
#include <QString>

#include <dlfcn.h>

namespace Modules {

namespace {

QString& overridden() {
    static QString folder;
    return folder;
}

}  // namespace

QString directory() {
    if (!overridden().isEmpty()) return overridden();
    // the executable's own folder, as the kernel reports it (not argv[0])
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/" MORVIK_MODULE_DIR));
}

void useDirectoryForTests(const QString& folder) { overridden() = folder; }

void preload(const char* fileName) {
    const QString path = directory() + QLatin1Char('/') + QString::fromLatin1(fileName);
    if (!QFileInfo(path).isFile()) return;
    // kept loaded, as the plugin loader keeps it
    ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
}

QObject* load(const char* fileName, QString* error) {
    const QString path = directory() + QLatin1Char('/') + QString::fromLatin1(fileName);
    if (!QFileInfo(path).isFile()) {
        *error = QStringLiteral("%1 is missing.").arg(path);
        return nullptr;
    }
    QPluginLoader loader(path);
    QObject* instance = loader.instance();
    if (!instance) *error = loader.errorString();
    return instance;
}

}  // namespace Modules
