// Writing "deda.wav": the engine's bytes, whole files only, links replaced.
#include <cstdint>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

#include "sound.h"
#include "testsupport.h"
#include "wave.h"

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The bytes the engine produces for a text, without any file.
QByteArray expectedFile(const std::string& text, int point_ms = 60, int frequency = 700) {
    SoundBld::Sound s;
    s.Render(text.data(), static_cast<std::int32_t>(text.size()), point_ms, frequency);
    const auto bytes = WaveBld::wavBytes(s.samples.data(),
                                         static_cast<std::int32_t>(s.samples.size()), s.sampleRate);
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

bool generate(const std::string& text, QString* error = nullptr, int point_ms = 60) {
    SoundBld::Sound s;
    const bool ok =
        s.SoundGen(text.data(), static_cast<std::int32_t>(text.size()), point_ms, 700, error);
    EXPECT_TRUE(s.samples.empty());
    return ok;
}

QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                               QDir::NoDotAndDotDot);
}

}  // namespace

TEST(WaveFile, SoundGenWritesTheEngineBytesToDedaWav) {
    ScopedWorkDir dir;
    QString error;
    ASSERT_TRUE(generate("E ", &error)) << error.toStdString();
    const QByteArray bytes = readAll(dir.file("deda.wav"));
    EXPECT_EQ(bytes.size(), 41324);
    EXPECT_EQ(bytes, expectedFile("E "));
    EXPECT_EQ(WaveBld::f.riffSize, 41316u);  // the header record was filled for this file
    EXPECT_EQ(WaveBld::f.dataSize, 41280u);
    EXPECT_EQ(entries(dir.path()), QStringList{"deda.wav"});  // no temporary left over

    ASSERT_TRUE(generate(""));
    EXPECT_EQ(readAll(dir.file("deda.wav")).size(), 37484);
}

TEST(WaveFile, GeneratingTwiceLeavesOnlyTheSecondRecording) {
    ScopedWorkDir dir;
    ASSERT_TRUE(generate("PARIS PARIS ", nullptr, 120));  // much longer than the second
    ASSERT_TRUE(generate("E "));
    EXPECT_EQ(readAll(dir.file("deda.wav")), expectedFile("E "));
}

TEST(WaveFile, ReplacesASymbolicLinkAndLeavesItsTarget) {
    ScopedWorkDir dir;
    writeAll(dir.file("elsewhere.wav"), "keep me");
    ASSERT_TRUE(QFile::link(dir.file("elsewhere.wav"), dir.file("deda.wav")));
    ASSERT_TRUE(generate("E "));
    EXPECT_FALSE(QFileInfo(dir.file("deda.wav")).isSymLink());
    EXPECT_EQ(readAll(dir.file("deda.wav")), expectedFile("E "));
    EXPECT_EQ(readAll(dir.file("elsewhere.wav")), "keep me");
}

TEST(WaveFile, AFailedWriteLeavesThePreviousFileWhole) {
    ScopedWorkDir dir;
    ASSERT_TRUE(generate(""));
    const QByteArray previous = readAll(dir.file("deda.wav"));
    QString error;
    {
        const FileSizeLimit limit(1000);  // the disk is "full" after 1000 bytes
        EXPECT_FALSE(generate("E ", &error));
    }
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readAll(dir.file("deda.wav")), previous);
    EXPECT_EQ(entries(dir.path()), QStringList{"deda.wav"});
}

TEST(WaveFile, ReportsWhatCannotBeWritten) {
    ScopedWorkDir dir;
    const std::int32_t samples[] = {1, 2, 3};
    QString error;
    EXPECT_FALSE(WaveBld::saveWaveFile(dir.file("missing/x.wav"), samples, 3, 4000, &error));
    EXPECT_TRUE(error.contains("missing")) << error.toStdString();

    ASSERT_TRUE(QDir(dir.path()).mkdir("deda.wav"));  // a folder in the file's place
    error.clear();
    EXPECT_FALSE(WaveBld::Wave().SaveWave(samples, 3, 4000, &error));
    EXPECT_TRUE(error.contains("deda.wav")) << error.toStdString();
    EXPECT_TRUE(QFileInfo(dir.file("deda.wav")).isDir());
    EXPECT_EQ(entries(dir.path()), QStringList{"deda.wav"});
}

TEST(WaveFile, WritesToAnyPathWithTheSameBytes) {
    ScopedWorkDir dir;
    SoundBld::Sound s;
    s.Render("E ", 2, 60, 700);
    ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
    ASSERT_TRUE(WaveBld::saveWaveFile(dir.file("out/x.wav"), s.samples.data(),
                                      static_cast<std::int32_t>(s.samples.size()), 4000));
    EXPECT_EQ(readAll(dir.file("out/x.wav")), expectedFile("E "));
    EXPECT_FALSE(QFile::exists(dir.file("deda.wav")));
}

TEST(WaveFile, KeepsThePermissionsOfTheFileItReplaces) {
    ScopedWorkDir dir;
    writeAll(dir.file("deda.wav"), "old");
    const auto mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser |
                      QFile::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(dir.file("deda.wav"), mode));
    ASSERT_TRUE(generate("E "));
    EXPECT_EQ(QFileInfo(dir.file("deda.wav")).permissions(), mode);
}
