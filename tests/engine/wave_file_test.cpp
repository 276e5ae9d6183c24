// Writing "deda.wav": the engine's bytes, whole files only, links replaced.
#include <cstdint>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sound.h"
#include "testsupport.h"
#include "wav.h"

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

bool generate(const std::string& text, std::string* error = nullptr, int point_ms = 60) {
    SoundBld::Sound s;
    const bool ok =
        s.SoundGen(text.data(), static_cast<std::int32_t>(text.size()), point_ms, 700, error);
    EXPECT_TRUE(s.samples.empty());
    return ok;
}

std::string local(const QString& path) { return QFile::encodeName(path).toStdString(); }

QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                               QDir::NoDotAndDotDot);
}

}  // namespace

TEST(WaveFile, SoundGenWritesTheEngineBytesToDedaWav) {
    ScopedWorkDir dir;
    std::string error;
    ASSERT_TRUE(generate("E ", &error)) << error;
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
    std::string error;
    {
        const FileSizeLimit limit(1000);  // the disk is "full" after 1000 bytes
        EXPECT_FALSE(generate("E ", &error));
    }
    // the system's own reason, not "Unknown error"
    EXPECT_NE(error.find("File too large"), std::string::npos) << error;
    EXPECT_EQ(readAll(dir.file("deda.wav")), previous);
    EXPECT_EQ(entries(dir.path()), QStringList{"deda.wav"});
}

TEST(WaveFile, ReportsWhatCannotBeWritten) {
    ScopedWorkDir dir;
    const std::int32_t samples[] = {1, 2, 3};
    std::string error;
    EXPECT_FALSE(WaveBld::saveWaveFile(local(dir.file("missing/x.wav")), samples, 3, 4000, &error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;

    ASSERT_TRUE(QDir(dir.path()).mkdir("deda.wav"));  // a folder in the file's place
    error.clear();
    EXPECT_FALSE(WaveBld::saveWaveFile(WaveBld::kWaveFileName, samples, 3, 4000, &error));
    EXPECT_NE(error.find("deda.wav"), std::string::npos) << error;
    EXPECT_TRUE(QFileInfo(dir.file("deda.wav")).isDir());
    EXPECT_EQ(entries(dir.path()), QStringList{"deda.wav"});
}

TEST(WaveFile, WritesToAnyPathWithTheSameBytes) {
    ScopedWorkDir dir;
    SoundBld::Sound s;
    s.Render("E ", 2, 60, 700);
    ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
    ASSERT_TRUE(WaveBld::saveWaveFile(local(dir.file("out/x.wav")), s.samples.data(),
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

// Targets that are not files of ours are refused and left exactly as they
// are: a FIFO (a reader would be left waiting), a device, a link to one.
TEST(WaveFile, RefusesTargetsThatAreNotRegularFiles) {
    ScopedWorkDir dir;
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.file("fifo")).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link("/dev/null", dir.file("null-link")));
    const std::int32_t samples[] = {1, 2, 3};
    for (const std::string& path : {local(dir.file("fifo")), local(dir.file("null-link")),
                                    std::string("/dev/null"), std::string("/dev/stdout")}) {
        std::string error;
        EXPECT_FALSE(WaveBld::saveWaveFile(path, samples, 3, 4000, &error)) << path;
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_TRUE(QFileInfo(dir.file("fifo")).exists());
    EXPECT_TRUE(QFileInfo(dir.file("null-link")).isSymLink());
    EXPECT_EQ(entries(dir.path()), (QStringList{"fifo", "null-link"}));
}

// A name is bytes: one that is not UTF-8 is written under exactly those
// bytes, and the longest name a folder takes (255 bytes) still works, since
// the temporary name beside it does not grow with it.
TEST(WaveFile, WritesUnderTheNameAsGivenWhateverItsLengthOrEncoding) {
    ScopedWorkDir dir;
    const std::int32_t samples[] = {1, 2, 3};
    const std::string base = local(dir.path()) + "/";
    for (const std::string& name :
         {std::string("caf\xe9\xff.wav"), std::string(251, 'n') + ".wav"}) {
        std::string error;
        ASSERT_TRUE(WaveBld::saveWaveFile(base + name, samples, 3, 4000, &error)) << error;
        struct stat st {};
        EXPECT_EQ(::stat((base + name).c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 44 + 6);
        ::unlink((base + name).c_str());
    }
    EXPECT_TRUE(entries(dir.path()).isEmpty());
}

// A file the user could not open for writing keeps its protection, although
// the new file is written beside it and renamed: run as a user without
// rights to it (root may write any file, so the check runs in a child that
// gives them up).
TEST(WaveFile, LeavesAFileTheUserCannotWrite) {
    ScopedWorkDir dir;
    writeAll(dir.file("deda.wav"), "protected");
    ASSERT_TRUE(QFile::setPermissions(dir.file("deda.wav"),
                                      QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    // the folder is writable for everybody, so only the file's mode protects it
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        const std::int32_t samples[] = {1, 2, 3};
        std::string error;
        const bool written =
            WaveBld::saveWaveFile(WaveBld::kWaveFileName, samples, 3, 4000, &error);
        const bool reason =
            error.find("cannot open deda.wav for writing: Permission denied") != std::string::npos;
        ::_exit(written ? 1 : reason ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: replaced, 2: another reason, 3: no user to run as";
    EXPECT_EQ(readAll(dir.file("deda.wav")), "protected");
    EXPECT_EQ(entries(dir.path()), QStringList{"deda.wav"});
}
