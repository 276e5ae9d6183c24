# The installed program's names and release, and the Debian package that
# CPack makes of an install (cpack -G DEB, run by scripts/package-check.sh).
# Included from the top CMakeLists.txt before packaging/ and include(CPack).

# The date of this PROJECT_VERSION, for the AppStream release, the manual
# pages and the Debian changelog.
set(MORVIK_RELEASE_DATE "2026-12-14")
execute_process(
  COMMAND date -u -R -d "${MORVIK_RELEASE_DATE} 12:00"
  OUTPUT_VARIABLE MORVIK_RELEASE_DATE_RFC2822
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

# The desktop entry's, AppStream's and the icon's name (reverse DNS of the
# project's mail domain).
set(MORVIK_APP_ID "org.example.morvik")
set(MORVIK_DEB_PACKAGE "cw-morvik-trainer")
set(MORVIK_SCREENSHOT_BASE_URL "https://example.org/morvik/docs"
    CACHE STRING "Where the README's pictures (docs/*.png) are published, for AppStream")

# Directories that install() creates are 0755 whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "${MORVIK_DEB_PACKAGE}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The CW Morvik Trainer developers")
set(CPACK_PACKAGE_CONTACT "The CW Morvik Trainer developers <morvik@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Morse code (CW) trainer for copying and sending")
set(CPACK_PACKAGE_DESCRIPTION
    "A Morse code trainer for radio amateurs who are learning to copy Morse by
ear and to send it on a key.

In reception the trainer composes a 300-character exercise (letters, digits,
punctuation, or words, Q-codes and radio abbreviations) at 10 to 70 words per
minute and a chosen pitch, plays it, and checks what was typed, marking every
mismatch. In transmission the exercise is keyed on a hardware Morse key whose
decoder is attached to a serial port.

Also included: morvik-render, which writes practice recordings as WAV files,
and morvik-keysim, which plays a key decoder on a pseudo-terminal.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # cw-morvik-trainer_3.7.10_amd64.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION "hamradio")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# Library packages from the binaries (dpkg-shlibdeps), plus what they cannot
# see: the window maps its fonts to Liberation.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# morvik-render opens libsndfile only when it writes a compressed format
# (so that it starts with the C and C++ libraries alone): the scan of the
# binaries cannot see that use, so it is named here.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2, libsndfile1 (>= 1.2.0)")
# qt6-wayland: a native window on Wayland desktops (without it Qt uses
# XWayland; with QT_QPA_PLATFORM=wayland forced, it stops at start).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
