// Starting and stopping playback never fails loudly: no file, a bad file,
// stop with nothing playing, plays that replace each other.
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include "sound.h"
#include "testsupport.h"
#include "wave.h"

TEST(Player, StopWithNothingPlayingDoesNothing) {
    WaveBld::Wave().StopWave();
    QTest::qWait(50);
}

TEST(Player, MissingOrUnplayableFilePlaysNothingAndCrashesNothing) {
    ScopedWorkDir dir;
    WaveBld::Wave().PlayWave();  // no "deda.wav" at all
    QTest::qWait(300);
    {
        QFile junk(dir.file("deda.wav"));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("RIFF but not a sound");
    }
    WaveBld::Wave().PlayWave();
    QTest::qWait(300);
    WaveBld::Wave().StopWave();
}

TEST(Player, ANewPlayReplacesTheOneThatPlays) {
    ScopedWorkDir dir;
    ASSERT_TRUE(SoundBld::Sound().SoundGen("E ", 2, 60, 700));
    WaveBld::Wave().PlayWave();
    QTest::qWait(100);
    WaveBld::Wave().PlayWave();
    QTest::qWait(100);
    WaveBld::Wave().StopWave();
    WaveBld::Wave().StopWave();
}
