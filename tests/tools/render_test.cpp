// morvik-render: the engine's bytes for good input, one line and exit
// status 2 for bad input, with an existing output file left as it was.
#include <cstdint>
#include <string>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "rndtext.h"
#include "sound.h"
#include "testsupport.h"

namespace {

ToolRun render(const QString& workDir, const QStringList& args) {
    return runTool(MORVIK_RENDER_BIN, workDir, args);
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the trainer's engine writes to "deda.wav" for a text.
QByteArray engineFile(const ScopedWorkDir& dir, const std::string& text, int point_ms,
                      int frequency) {
    SoundBld::Sound s;
    EXPECT_TRUE(
        s.SoundGen(text.data(), static_cast<std::int32_t>(text.size()), point_ms, frequency));
    return readAll(dir.file("deda.wav"));
}

}  // namespace

TEST(RenderTool, TextGivesTheEngineBytes) {
    const struct {
        QStringList args;
        std::string text;
        int point_ms;
        int frequency;
    } cases[] = {
        {{"--text", "E ", "--dot-ms", "60"}, "E ", 60, 700},
        {{"--text", "PARIS 73", "--wpm", "25", "--hz", "600"}, "PARIS 73", 48, 600},
        {{"--text", "CQ CQ DE ?", "--wpm", "70", "--hz", "1900"}, "CQ CQ DE ?", 17, 1900},
    };
    for (const auto& c : cases) {
        ScopedWorkDir dir;
        const QByteArray expected = engineFile(dir, c.text, c.point_ms, c.frequency);
        const ToolRun r = render(dir.path(), c.args + QStringList{"-o", "out.wav"});
        EXPECT_EQ(r.status, 0) << c.args.join(' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_EQ(readAll(dir.file("out.wav")), expected) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

TEST(RenderTool, WritesDedaWavByDefault) {
    ScopedWorkDir dir;
    const ToolRun r = render(dir.path(), {"--text", "E ", "--dot-ms", "60"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(readAll(dir.file("deda.wav")).size(), 41324);
}

TEST(RenderTool, KindPrintsTheTextAndWritesWhatGenerateWrites) {
    for (int kind : {0, 3, 6}) {
        ScopedWorkDir dir;
        RandomText::RndText generator;
        generator.clock = [] { return std::int64_t{12345}; };
        generator.point_ms = 80;  // 15 wpm
        generator.frequency = 650;
        ASSERT_TRUE(generator.RText(kind));
        const QByteArray expected = readAll(dir.file("deda.wav"));

        const ToolRun r = render(dir.path(), {"--kind", QString::number(kind), "--seed", "12345",
                                              "--wpm", "15", "--hz", "650", "-o", "out.wav"});
        EXPECT_EQ(r.status, 0) << "kind " << kind << ": " << r.err.toStdString();
        EXPECT_EQ(r.out, QByteArray(generator.text, RandomText::kTextLength) + "\n")
            << "kind " << kind;
        EXPECT_EQ(readAll(dir.file("out.wav")), expected) << "kind " << kind;
    }
}

// Letters a-z are sent as A-Z, in every locale, as the trainer's Check and
// the key decoders treat them; what has no code is skipped, counted and
// named. (A text with characters beyond the trainer's table is a practice
// file: see render_practice_test.)
TEST(RenderTool, UpperCasesLettersAndSaysHowManyCharactersWereSkipped) {
    const struct {
        QString text;
        std::string sent;
        const char* skipped;  // what standard error says, or nothing
    } cases[] = {
        {"cq de n0call", "CQ DE N0CALL", nullptr},
        {"Hello, World#", "HELLO, WORLD#", "skipped 1 character(s) without a Morse code: '#' (1)"},
        {"\U0001F600~E ~", "\xf0\x9f\x98\x80~E ~",  // the bytes as given
         "skipped 3 character(s) without a Morse code: '\xf0\x9f\x98\x80' (1), '~' (2)"},
    };
    for (const auto& c : cases) {
        ScopedWorkDir dir;
        const QByteArray expected = engineFile(dir, c.sent, 60, 700);
        QProcess p;
        p.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LC_ALL", "tr_TR.UTF-8");  // a locale with its own i and I
        p.setProcessEnvironment(env);
        p.start(MORVIK_RENDER_BIN, {"--text", c.text, "-o", "out.wav"});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QByteArray err = p.readAllStandardError();
        EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
        if (c.skipped) {
            EXPECT_TRUE(err.contains(c.skipped))
                << c.text.toStdString() << ": " << err.toStdString();
        } else {
            EXPECT_TRUE(err.isEmpty()) << err.toStdString();
        }
        EXPECT_EQ(readAll(dir.file("out.wav")), expected) << c.text.toStdString();
    }
}

TEST(RenderTool, RefusesBadInputWithOneLineAndLeavesTheOutput) {
    const struct {
        QStringList args;
        const char* names;  // what the message must mention
    } cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"-x"}, "-x"},
        {{"--help=foo", "--kind", "1"}, "--help"},
        {{"-h=1", "--hz", "700"}, "-h"},
        {{"--kind"}, "--kind"},
        {{"--hz"}, "--hz"},
        {{"--kind", "seven"}, "--kind"},
        {{"--kind", "7"}, "--kind"},
        {{"--kind", "-1"}, "--kind"},
        {{"--wpm", "21"}, "--wpm"},
        {{"--wpm", ""}, "--wpm"},
        {{"--dot-ms", "9"}, "--dot-ms"},
        {{"--dot-ms", "2001"}, "--dot-ms"},
        {{"--hz", "99"}, "--hz"},
        {{"--hz", "1901"}, "--hz"},
        {{"--hz", "7e2"}, "--hz"},
        {{"--seed", "-1"}, "--seed"},
        {{"--seed", "4294967296"}, "--seed"},
        {{"--kind", "1", "--text", "E"}, "--text"},
        {{"--wpm", "20", "--dot-ms", "60"}, "--dot-ms"},
        {{"--hz", "700", "--hz", "800"}, "--hz"},
        {{"stray"}, "stray"},
        {{"-o", ""}, "-o"},
        {{"-o", "missing/out.wav"}, "-o"},
        {{"-o", "."}, "-o"},
        {{"-o", "/dev/null"}, "-o"},
        {{"-o", "/dev/full"}, "-o"},
        {{"-o", "/dev/stdout"}, "-o"},
        {{"--version=1"}, "--version"},
    };
    for (const auto& c : cases) {
        ScopedWorkDir dir;
        {
            QFile old(dir.file("out.wav"));
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        // -o comes first so that an option given last really lacks its value.
        const ToolRun r = render(dir.path(), QStringList{"-o", "out.wav"} + c.args);
        const std::string what = c.args.join(' ').toStdString();
        expectRefusal(r, c.names, what);
        EXPECT_EQ(readAll(dir.file("out.wav")), "old") << what;
        EXPECT_FALSE(QFile::exists(dir.file("deda.wav"))) << what;
    }
}

TEST(RenderTool, RefusesARecordingOfMoreThanADay) {
    ScopedWorkDir dir;
    // 2000 zeros at a 2 s dot: 176000 samples each, 24.4 hours in all.
    const ToolRun r =
        render(dir.path(), {"--dot-ms", "2000", "--text", QString(2000, '0'), "-o", "out.wav"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains("24 hours")) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.file("out.wav")));
}

TEST(RenderTool, HelpPrintsTheUsageAndVersionTheVersion) {
    expectHelpAndVersion(MORVIK_RENDER_BIN, "morvik-render", "Usage: morvik-render");
}

// "-o -" streams the WAV to standard output; the exercise text of --kind
// then goes to standard error.
TEST(RenderTool, DashWritesTheWavToStandardOutput) {
    ScopedWorkDir dir;
    const QByteArray expected = engineFile(dir, "PARIS ", 48, 600);
    const ToolRun r =
        render(dir.path(), {"--text", "PARIS ", "--wpm", "25", "--hz", "600", "-o", "-"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, expected);

    const ToolRun k = render(dir.path(), {"--kind", "2", "--seed", "7", "-o", "-"});
    EXPECT_EQ(k.status, 0) << k.err.toStdString();
    EXPECT_TRUE(k.out.startsWith("RIFF"));
    EXPECT_EQ(k.err.size(), 301) << k.err.toStdString();
}

// Runs the tool through the shell (for redirections and limits) in a folder
// whose "out.wav" holds "old".
ToolRun renderInShell(const ScopedWorkDir& dir, const QString& script) {
    {
        QFile old(dir.file("out.wav"));
        EXPECT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    return runTool("/bin/sh", dir.path(), {"-c", script, MORVIK_RENDER_BIN});
}

// The exercise text is half of the result: when it cannot be printed (or
// the WAV cannot be streamed) the run fails, and the output file is not
// replaced.
TEST(RenderTool, FailsWhenStandardOutputCannotBeWritten) {
    for (const char* redirect : {">/dev/full", ">&-"}) {
        for (const char* output : {"out.wav", "-"}) {
            ScopedWorkDir dir;
            const ToolRun r =
                renderInShell(dir, QString("exec \"$0\" --kind 1 -o %1 %2").arg(output, redirect));
            const std::string what =
                std::string(output) + " " + redirect + ": " + r.err.toStdString();
            EXPECT_EQ(r.status, 2) << what;
            EXPECT_EQ(r.err.count('\n'), 1) << what;
            EXPECT_EQ(readAll(dir.file("out.wav")), "old") << what;
        }
    }
}

// A full disk or a file-size limit gets the system's own reason, and the
// old file stays.
TEST(RenderTool, AFullDiskIsReportedWithItsReason) {
    ScopedWorkDir dir;
    // the limit is set by the shell; the tool must not die of SIGXFSZ
    const ToolRun r = renderInShell(dir, "ulimit -f 10; exec \"$0\" --kind 0 --wpm 10 -o out.wav");
    EXPECT_EQ(r.status, 2) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("File too large")) << r.err.toStdString();
    EXPECT_EQ(readAll(dir.file("out.wav")), "old");
}

// Every format's write error ends as the others do, with what is allowed.
TEST(RenderTool, AWriteErrorOfEachFormatSaysWhatIsAllowed) {
    for (const char* name : {"out.wav", "out.mp3", "out.ogg", "out.flac"}) {
        ScopedWorkDir dir;
        const ToolRun r = renderInShell(
            dir, QString("ulimit -f 20; exec \"$0\" --koch 5 --groups 2000 -o %1").arg(name));
        EXPECT_EQ(r.status, 2) << name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("File too large")) << name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.endsWith("; allowed: a file on a disk with room for it\n"))
            << name << ": " << r.err.toStdString();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.wav"})
            << name;
    }
}
