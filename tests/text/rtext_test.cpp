// RText: the composed text goes to the synthesiser, which writes "deda.wav";
// its result tells whether the file was written.
#include "rndtext.h"

#include "sound.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <string>

#include <gtest/gtest.h>

using RandomText::RndText;

namespace {

constexpr std::int64_t kSecond = 1700000000;

QByteArray recording() {
    QFile file(QStringLiteral("deda.wav"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// 20 words a minute at 700 Hz, at a fixed second.
void setUp(RndText& r) {
    r.point_ms = 60;
    r.frequency = 700;
    r.clock = [] { return kSecond; };
}

}  // namespace

TEST(RText, RendersTheComposedText) {
    for (std::int32_t kind : {1, 6}) {
        SCOPED_TRACE(testing::Message() << "kind " << kind);
        ScopedWorkDir dir;
        RndText r;
        setUp(r);
        std::string error;
        ASSERT_TRUE(r.RText(kind, &error)) << error;
        EXPECT_EQ(r.size, 300);
        EXPECT_TRUE(r.stream.empty());
        const QByteArray written = recording();

        ASSERT_TRUE(SoundBld::Sound().SoundGen(r.text, 300, 60, 700));
        EXPECT_EQ(written, recording());
    }
}

TEST(RText, UnknownKindStillRendersTheEmptyRecording) {
    for (std::int32_t kind : {7, -1}) {
        SCOPED_TRACE(testing::Message() << "kind " << kind);
        ScopedWorkDir dir;
        RndText r;
        setUp(r);
        ASSERT_TRUE(r.RText(kind));
        EXPECT_EQ(r.size, 0);
        // Prefix, silence and end pattern only: 18720 samples after the header.
        EXPECT_EQ(recording().size(), 44 + 2 * 18720);
    }
}

TEST(RText, ReportsARecordingThatCannotBeWritten) {
    ScopedWorkDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("deda.wav")));
    RndText r;
    setUp(r);
    std::string error;
    EXPECT_FALSE(r.RText(1, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(r.size, 300);  // the text is composed all the same
}
