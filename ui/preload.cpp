#include "preload.h"

#include <QString>

#include <fontconfig/fontconfig.h>

#include <cstdint>
#include <future>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// A future made by std::async waits for its thread when it is destroyed,
// so a thread never outlives the program's static objects.
std::future<void> fonts;
std::future<QImage> iconImage;

QImage decodeIcon() {
    // read as the PNG it is: no probing of the image format plugins
    return QImage(QStringLiteral(":/morvik-icon.png"), "PNG");
}

}  // namespace

static void initIconResource() {
    Q_INIT_RESOURCE(resources);  // the macro must be used outside any namespace
}

namespace Preload {

void startFonts() {
    if (fonts.valid()) return;
    // fontconfig loads its configuration once per process and guards it
    // itself; Qt's font database finds it ready
    fonts = std::async(std::launch::async, [] { FcInit(); });
}

void finishFonts() {
    if (fonts.valid()) fonts.get();
}

void startIcon() {
    if (iconImage.valid()) return;
    initIconResource();
    iconImage = std::async(std::launch::async, decodeIcon);
}

QImage icon() {
    if (iconImage.valid()) return iconImage.get();
    initIconResource();
    return decodeIcon();
}

std::future<void> mapPages(const void* data, std::size_t bytes) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(data) + bytes;
    return std::async(std::launch::async, [first, end] {
        // Linux 5.14 and later; on an older kernel (EINVAL) the pages are
        // faulted in as they are written, as before
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
    });
}

}  // namespace Preload
