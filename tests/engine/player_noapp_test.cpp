// Without an application object there is no player: play and stop do nothing.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include "wave.h"

TEST(PlayerWithoutApplication, PlayAndStopDoNothing) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    WaveBld::Wave().PlayWave();
    WaveBld::Wave().StopWave();
}
