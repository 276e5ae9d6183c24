// Start-up work the window needs that can run beside the main thread, so
// that the first window is on screen sooner. Only the window's start-up
// (mainForm::startPreparing, prepareApplication and the constructor) uses it.
#pragma once

#include <QImage>

namespace Preload {

// Reads fontconfig's configuration and font list on a second thread: the
// first text the window lays out would otherwise wait for it (about a
// fifth of the start-up). Needs no QApplication; call before creating it.
void startFonts();

// Waits for the thread startFonts began, if any.
void finishFonts();

// Decodes the window icon on a second thread. Call after creating the
// QApplication.
void startIcon();

// The window icon: the image startIcon's thread decoded (waiting for it),
// or, when none was started, decoded now.
QImage icon();

}  // namespace Preload
