// Start-up work the window needs that can run beside the main thread, so
// that the first window is on screen sooner. Only the window's start-up
// (mainForm::startPreparing, prepareApplication, the constructor and the
// first show) uses it.
#pragma once

#include <QImage>

#include <cstddef>
#include <future>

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

// Maps the pages of `bytes` bytes at `data` (memory the process writes to
// next) on a second thread, all in one call: the writes then find them
// mapped instead of taking a page fault for every 4 KB page. Memory that is
// unmapped meanwhile is skipped; nothing is written. The future is ready
// once it is done.
std::future<void> mapPages(const void* data, std::size_t bytes);

}  // namespace Preload
