// morvik-render's practice files: each format read back with its rate and
// length, the timing options heard in the samples, the practice texts, bad
// values refused with nothing written, and the file decoded back to its text.
#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "alphabet.h"
#include "keyer.h"
#include "testsupport.h"

namespace {

ToolRun run(const char* tool, const QString& workDir, const QStringList& args,
            const QByteArray& input = {}) {
    return runTool(tool, workDir, args, input);
}

ToolRun render(const QString& workDir, const QStringList& args, const QByteArray& input = {}) {
    return run(MORVIK_RENDER_BIN, workDir, args, input);
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

struct Audio {
    bool ok = false;
    int format = 0;  // SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK
    int rate = 0;
    int channels = 0;
    std::int64_t frames = 0;
    std::vector<std::int16_t> samples;
};

// The file as libsndfile reads it back.
Audio readAudio(const QString& path) {
    Audio a;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.toLocal8Bit().constData(), SFM_READ, &info);
    if (!f) return a;
    a.ok = true;
    a.format = info.format;
    a.rate = info.samplerate;
    a.channels = info.channels;
    std::vector<std::int16_t> block(65536);
    for (sf_count_t n; (n = sf_read_short(f, block.data(), 65536)) > 0;) {
        a.samples.insert(a.samples.end(), block.begin(), block.begin() + n);
    }
    a.frames = static_cast<std::int64_t>(a.samples.size());
    sf_close(f);
    return a;
}

// The samples the keyer makes for a sent text (as --text-out saved it).
std::int64_t keyedLength(const Practice::KeyerSettings& s, const QByteArray& sentText) {
    Practice::Keyer k(s);
    QByteArray t = sentText;
    t.replace('\n', ' ');
    k.feed(std::string(t.constData(), static_cast<std::size_t>(t.size())));
    k.finish();
    return k.samples();
}

// Lengths of tone (+) and silence (-) in a clean recording: silence is a
// run of more than two zero samples.
std::vector<std::int64_t> runs(const std::vector<std::int16_t>& v) {
    std::vector<std::int64_t> r;
    std::size_t i = 0;
    while (i < v.size()) {
        std::size_t z = i;
        while (z < v.size() && v[z] == 0) ++z;
        if (z - i > 2 || (z > i && (i == 0 || z == v.size()))) {
            r.push_back(-static_cast<std::int64_t>(z - i));
            i = z;
            continue;
        }
        std::size_t j = i;
        for (;;) {
            std::size_t k = j;
            while (k < v.size() && v[k] == 0) ++k;
            if (k == v.size() || k - j > 2) break;
            j = k == j ? j + 1 : k;
        }
        r.push_back(static_cast<std::int64_t>(j - i));
        i = j;
    }
    return r;
}

QString text(const QByteArray& b) { return QString::fromUtf8(b); }

}  // namespace

TEST(RenderPractice, WritesEachFormatAtItsRateAndLength) {
    const struct {
        const char* name;
        QStringList rateArgs;
        int majorFormat;
        int subFormat;
        int rate;
    } cases[] = {
        {"out.wav", {}, SF_FORMAT_WAV, SF_FORMAT_PCM_16, 4000},
        {"out.wav", {"--rate", "44100"}, SF_FORMAT_WAV, SF_FORMAT_PCM_16, 44100},
        {"out.flac", {}, SF_FORMAT_FLAC, SF_FORMAT_PCM_16, 8000},
        {"out.FLAC", {"--rate", "22050"}, SF_FORMAT_FLAC, SF_FORMAT_PCM_16, 22050},
        {"out.ogg", {}, SF_FORMAT_OGG, SF_FORMAT_VORBIS, 8000},
        {"out.ogg", {"--rate", "16000"}, SF_FORMAT_OGG, SF_FORMAT_VORBIS, 16000},
        {"out.opus", {}, SF_FORMAT_OGG, SF_FORMAT_OPUS, 8000},
        {"out.opus", {"--rate", "48000"}, SF_FORMAT_OGG, SF_FORMAT_OPUS, 48000},
        {"out.mp3", {}, SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III, 8000},
        {"out.mp3", {"--rate", "22050"}, SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III, 22050},
    };
    for (const auto& c : cases) {
        ScopedWorkDir dir;
        const QStringList args =
            QStringList{"--koch", "8",  "--groups", "6",    "--seed",     "4",
                        "--wpm",  "25", "-o",       c.name, "--text-out", "sent.txt"} +
            c.rateArgs;
        const ToolRun r = render(dir.path(), args);
        const std::string what = args.join(' ').toStdString();
        ASSERT_EQ(r.status, 0) << what << ": " << r.err.toStdString();
        const Audio a = readAudio(dir.file(c.name));
        ASSERT_TRUE(a.ok) << what;
        EXPECT_EQ(a.format & SF_FORMAT_TYPEMASK, c.majorFormat) << what;
        EXPECT_EQ(a.format & SF_FORMAT_SUBMASK, c.subFormat) << what;
        EXPECT_EQ(a.rate, c.rate) << what;
        EXPECT_EQ(a.channels, 1) << what;
        Practice::KeyerSettings s;
        s.sampleRate = c.rate;
        s.dotMs = 48;
        const std::int64_t expected = keyedLength(s, readAll(dir.file("sent.txt")));
        if (c.majorFormat == SF_FORMAT_MPEG) {
            // MP3 pads the end to whole frames of 1152 samples, plus the encoder's delay
            EXPECT_GE(a.frames, expected) << what;
            EXPECT_LE(a.frames, expected + 3 * 1152) << what;
        } else {
            EXPECT_EQ(a.frames, expected) << what;
        }
        // the printed lesson is the saved one, and nothing else is left in the folder
        EXPECT_EQ(r.out, readAll(dir.file("sent.txt"))) << what;
        QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        left.sort();
        QStringList want{c.name, "sent.txt"};
        want.sort();
        EXPECT_EQ(left, want) << what;
    }
}

// The gaps in the samples are the ones the timing options ask for, to the
// sample: Farnsworth by the ARRL formula, extra dots, any rate.
TEST(RenderPractice, TimingOptionsSetTheGapsToTheSample) {
    const struct {
        QStringList args;
        std::int32_t rate;
        double dotMs;
        double farnsworth;
        double extraChar;
        double extraWord;
    } cases[] = {
        {{"--wpm", "20", "--rate", "8000"}, 8000, 60, 0, 0, 0},
        {{"--wpm", "20", "--farnsworth", "10", "--rate", "8000"}, 8000, 60, 10, 0, 0},
        {{"--wpm", "25", "--farnsworth", "7.5", "--rate", "11025"}, 11025, 48, 7.5, 0, 0},
        // without a ramp, so that no tone starts with a sample that rounds to 0
        {{"--dot-ms", "100", "--farnsworth", "12", "--rate", "48000", "--fade", "0"},
         48000,
         100,
         12,
         0,
         0},
        {{"--wpm", "20", "--char-space", "2", "--word-space", "3.5", "--rate", "8000"},
         8000,
         60,
         0,
         2,
         3.5},
        {{"--wpm", "30", "--farnsworth", "15", "--word-space", "1"}, 4000, 40, 15, 0, 1},
    };
    for (const auto& c : cases) {
        ScopedWorkDir dir;
        const QStringList args =
            QStringList{"--text", "AN E", "--hz", "700", "-o", "t.wav"} + c.args;
        const ToolRun r = render(dir.path(), args);
        const std::string what = args.join(' ').toStdString();
        ASSERT_EQ(r.status, 0) << what << ": " << r.err.toStdString();
        Practice::KeyerSettings s;
        s.sampleRate = c.rate;
        s.dotMs = c.dotMs;
        s.farnsworthWpm = c.farnsworth;
        s.extraCharDots = c.extraChar;
        s.extraWordDots = c.extraWord;
        const Practice::KeyerTiming t = Practice::timingOf(s);
        // .- / -. / word gap / .
        const std::vector<std::int64_t> want = {
            -t.wordGap,    t.dot, -t.elementGap, t.dash, -t.charGap, t.dash,
            -t.elementGap, t.dot, -t.wordGap,    t.dot,  -t.wordGap,
        };
        const Audio a = readAudio(dir.file("t.wav"));
        EXPECT_EQ(a.rate, c.rate) << what;
        EXPECT_EQ(runs(a.samples), want) << what;
    }
}

TEST(RenderPractice, KochLessonsDrawOnlyFromTheirCharacters) {
    const struct {
        QStringList args;
        const char* characters;
        int groups;
        int minLength;
        int maxLength;
        int repeat;
    } cases[] = {
        {{"--koch", "2"}, "KM", 50, 5, 5, 1},
        {{"--koch", "9", "--groups", "30"}, "KMURESNAP", 30, 5, 5, 1},
        {{"--koch", "41", "--groups", "200", "--group-len", "3-7"},
         "KMURESNAPTLWI.JZ=FOY,VG5/Q92H38B?47C1D60X",
         200,
         3,
         7,
         1},
        {{"--chars", "ab,c a", "--groups", "12", "--group-len", "1"}, "ABC,", 12, 1, 1, 1},
        {{"--koch", "4", "--groups", "10", "--repeat", "3"}, "KMUR", 30, 5, 5, 3},
    };
    for (const auto& c : cases) {
        ScopedWorkDir dir;
        const QStringList args = c.args + QStringList{"--seed", "11", "-o", "k.ogg"};
        const ToolRun r = render(dir.path(), args);
        const std::string what = args.join(' ').toStdString();
        ASSERT_EQ(r.status, 0) << what << ": " << r.err.toStdString();
        const QStringList groups =
            text(r.out).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
        EXPECT_EQ(groups.size(), c.groups) << what;
        std::set<QChar> used;
        for (int k = 0; k < groups.size(); ++k) {
            EXPECT_GE(groups[k].size(), c.minLength) << what;
            EXPECT_LE(groups[k].size(), c.maxLength) << what;
            if (c.repeat > 1) {
                EXPECT_EQ(groups[k], groups[k - k % c.repeat]) << what;
            }
            for (const QChar ch : groups[k]) {
                EXPECT_TRUE(QString(c.characters).contains(ch)) << what << ": " << ch.toLatin1();
                used.insert(ch);
            }
        }
        if (c.groups * c.minLength >= 100) {
            EXPECT_EQ(used.size(), QString(c.characters).size()) << what;
        }
        // lines of about 60 characters, as a lesson sheet
        for (const QString& line : text(r.out).split('\n', Qt::SkipEmptyParts)) {
            EXPECT_LE(line.size(), 60 + c.maxLength + 1) << what;
        }
    }
    // the same seed gives the same lesson
    ScopedWorkDir dir;
    EXPECT_EQ(render(dir.path(), {"--koch", "20", "--seed", "3", "-o", "a.wav"}).out,
              render(dir.path(), {"--koch", "20", "--seed", "3", "-o", "b.wav"}).out);
    EXPECT_EQ(readAll(dir.file("a.wav")), readAll(dir.file("b.wav")));
}

TEST(RenderPractice, CallsignsHaveTheUsualShapes) {
    ScopedWorkDir dir;
    const ToolRun r = render(dir.path(), {"--calls", "300", "--seed", "8", "-o", "c.mp3"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const std::regex shape("([A-PR-Z][A-Z]?|[2-9][A-Z])[0-9][A-Z]{1,3}(/P|/M)?");
    const QStringList calls = text(r.out).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    EXPECT_EQ(calls.size(), 300);
    for (const QString& call : calls) {
        EXPECT_TRUE(std::regex_match(call.toStdString(), shape)) << call.toStdString();
    }
}

// Any UTF-8 text: what is sent is saved with --text-out, a file and the
// same text on standard input give the same recording.
TEST(RenderPractice, FileTextIsSentAsMorseCanSendIt) {
    ScopedWorkDir dir;
    const QByteArray book =
        "Chapter 1\n\n  \xc3\x89t\xc3\xa9 \xc3\xa0 Stra\xc3\x9f"
        "e\r\n"
        "\"Don't\" \xe2\x80\x94 she said;\tno?\n";
    writeFile(dir.file("book.txt"), book);
    const ToolRun r = render(dir.path(), {"--file", "book.txt", "--farnsworth", "12", "-o", "b.wav",
                                          "--text-out", "sent.txt"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // Letters with codes of their own keep them; the dash is sent as "-" and named
    EXPECT_EQ(readAll(dir.file("sent.txt")),
              "CHAPTER 1 \xc3\x89T\xc3\x89 \xc3\x80 STRA\xc3\x9f"
              "E \"DON'T\" - SHE SAID; NO?\n");
    EXPECT_TRUE(
        r.err.contains("sent 1 character(s) without a code of their own as others: "
                       "'\xe2\x80\x94' as '-' (1)"))
        << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("skipped")) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());

    const ToolRun fromStdin = render(
        dir.path(), {"--file", "-", "--farnsworth", "12", "-o", "s.wav", "--repeat", "1"}, book);
    ASSERT_EQ(fromStdin.status, 0) << fromStdin.err.toStdString();
    EXPECT_EQ(readAll(dir.file("s.wav")), readAll(dir.file("b.wav")));

    // a practice WAV on standard output is the same file
    const ToolRun piped =
        render(dir.path(), {"--file", "book.txt", "--farnsworth", "12", "-o", "-"});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out, readAll(dir.file("b.wav")));
}

// The trainer's recordings keep their bytes; --text-out adds the text.
TEST(RenderPractice, TextOutBesideTheTrainersRecording) {
    ScopedWorkDir dir;
    const ToolRun plain = render(dir.path(), {"--kind", "1", "--seed", "5", "-o", "a.wav"});
    const ToolRun withText =
        render(dir.path(), {"--kind", "1", "--seed", "5", "-o", "b.wav", "--text-out", "t.txt"});
    ASSERT_EQ(withText.status, 0) << withText.err.toStdString();
    EXPECT_EQ(readAll(dir.file("a.wav")), readAll(dir.file("b.wav")));
    EXPECT_EQ(plain.out, withText.out);
    EXPECT_EQ(readAll(dir.file("t.txt")), withText.out);
}

TEST(RenderPractice, RefusesBadValuesWithOneLineAndWritesNothing) {
    const struct {
        QStringList args;
        const char* names;
    } cases[] = {
        {{"--koch", "1"}, "--koch"},
        {{"--koch", "42"}, "--koch"},
        {{"--koch", "x"}, "--koch"},
        {{"--koch", "5", "--calls", "5"}, "--calls"},
        {{"--koch", "5", "--file", "a.txt"}, "--file"},
        {{"--text", "E", "--koch", "5"}, "--koch"},
        {{"--chars", ""}, "--chars"},
        {{"--chars", "AB\xc3\xb1#"}, "--chars"},
        {{"--koch", "5", "--alphabet", "klingon"}, "--alphabet"},
        {{"--list-alphabet", "x"}, "--list-alphabet"},
        {{"--chars", "   "}, "--chars"},
        {{"--koch", "5", "--groups", "0"}, "--groups"},
        {{"--koch", "5", "--groups", "100001"}, "--groups"},
        {{"--groups", "5"}, "--groups"},
        {{"--calls", "5", "--group-len", "3"}, "--group-len"},
        {{"--koch", "5", "--group-len", "0"}, "--group-len"},
        {{"--koch", "5", "--group-len", "21"}, "--group-len"},
        {{"--koch", "5", "--group-len", "5-3"}, "--group-len"},
        {{"--koch", "5", "--group-len", "3-"}, "--group-len"},
        {{"--koch", "5", "--group-len", "3-4-5"}, "--group-len"},
        {{"--calls", "0"}, "--calls"},
        {{"--file", ""}, "--file"},
        {{"--file", "missing.txt"}, "--file"},
        {{"--file", "."}, "--file"},
        {{"--koch", "5", "--repeat", "0"}, "--repeat"},
        {{"--koch", "5", "--repeat", "21"}, "--repeat"},
        {{"--koch", "5", "--farnsworth", "21"}, "--farnsworth"},  // above 20 wpm characters
        {{"--koch", "5", "--farnsworth", "0.5"}, "--farnsworth"},
        {{"--koch", "5", "--farnsworth", "ten"}, "--farnsworth"},
        {{"--koch", "5", "--char-space", "-1"}, "--char-space"},
        {{"--koch", "5", "--char-space", "1e308"}, "out of range"},
        {{"--koch", "5", "--word-space", "1e999"}, "out of range"},
        {{"--koch", "5", "--word-space", "101"}, "--word-space"},
        {{"--koch", "5", "--rate", "7999"}, "--rate"},
        {{"--koch", "5", "--rate", "48001"}, "--rate"},
        {{"--koch", "5", "--rate", "44100", "-o", "x.opus"}, "--rate"},
        {{"--koch", "5", "--rate", "9000", "-o", "x.mp3"}, "--rate"},
        {{"--koch", "5", "--volume", "1"}, "--volume"},
        {{"--koch", "5", "--volume", "-61"}, "--volume"},
        {{"--koch", "5", "--noise", "61"}, "--noise"},
        {{"--koch", "5", "--noise", "-31"}, "--noise"},
        {{"--koch", "5", "--fade", "-1"}, "--fade"},
        {{"--koch", "5", "--fade", "21"}, "--fade"},
        {{"--koch", "5", "--wpm", "70", "--fade", "9"}, "--fade"},  // a dot of 17 ms
        {{"--koch", "5", "--text-out", ""}, "--text-out"},
        {{"--koch", "5", "--text-out", "out.wav"}, "--text-out"},
        // the same file by another name: an existing one, and one to be made
        {{"--koch", "5", "--text-out", "./out.wav"}, "--text-out"},
        {{"--koch", "5", "--text-out", "x.ogg", "-o", "./x.ogg"}, "--text-out"},
        {{"--koch", "5", "-o", "-", "--text-out", "-"}, "--text-out"},
        {{"--koch", "5", "--text-out", "missing/t.txt"}, "--text-out"},
        {{"--koch", "5", "-o", "missing/x.ogg"}, "-o"},
        {{"--koch", "5", "-o", "/dev/null.mp3"}, "-o"},
        // 10000 groups at 10 wpm: 16 hours; more than a WAV holds at 48000
        {{"--koch", "41", "--groups", "10000", "--wpm", "10", "--rate", "48000"}, "WAV"},
        {{"--calls", "100000", "--dot-ms", "2000", "-o", "x.ogg"}, "24 hours"},
    };
    for (const auto& c : cases) {
        ScopedWorkDir dir;
        writeFile(dir.file("out.wav"), "old");
        const QStringList output =
            c.args.contains("-o") ? QStringList{} : QStringList{"-o", "out.wav"};
        const ToolRun r = render(dir.path(), output + c.args);
        const std::string what = c.args.join(' ').toStdString();
        expectRefusal(r, c.names, what);
        EXPECT_EQ(r.err.count("allowed:"), 1) << what << ": " << r.err.toStdString();
        EXPECT_EQ(readAll(dir.file("out.wav")), "old") << what;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.wav"})
            << what;
    }
}

// --text-out naming the audio file by its full path is the same file.
TEST(RenderPractice, RefusesTextOutThatIsTheAudioFileByAnotherName) {
    for (const bool exists : {true, false}) {
        ScopedWorkDir dir;
        if (exists) writeFile(dir.file("same.wav"), "old");
        const ToolRun r = render(
            dir.path(), {"--koch", "2", "-o", "same.wav", "--text-out", dir.file("same.wav")});
        expectRefusal(r, "--text-out", exists ? "existing" : "new");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  exists ? QStringList{"same.wav"} : QStringList{});
        if (exists) {
            EXPECT_EQ(readAll(dir.file("same.wav")), "old");
        }
    }
}

// A text with nothing to send (empty, blank, only characters without a
// Morse code, binary bytes) is refused like a bad value: one line, status 2,
// no file.
TEST(RenderPractice, RefusesATextWithNothingToSend) {
    const struct {
        QStringList args;
        QByteArray input;  // in.txt, or standard input for --file -
        const char* names;
    } cases[] = {
        {{"--text", ""}, {}, "--text"},
        {{"--text", "   "}, {}, "--text"},
        {{"--text", "~#%"}, {}, "--text"},
        {{"--text", "", "-o", "x.ogg"}, {}, "--text"},
        {{"--text", "~#", "--rate", "8000"}, {}, "--text"},
        {{"--file", "in.txt"}, "", "--file"},
        {{"--file", "in.txt", "-o", "x.mp3"}, "\xe2\x82\xac ~ # %\n\n", "--file"},
        {{"--file", "in.txt"}, QByteArray("KM\0KM", 5), "--file"},
        {{"--file", "-", "-o", "x.flac"}, "", "--file"},
        {{"--file", "-"}, QByteArray("\0\x01\x02", 3), "--file"},
    };
    for (const auto& c : cases) {
        ScopedWorkDir dir;
        writeFile(dir.file("out.wav"), "old");
        QStringList expected{"out.wav"};
        if (c.args.contains("in.txt")) {
            writeFile(dir.file("in.txt"), c.input);
            expected.prepend("in.txt");
        }
        const QStringList output =
            c.args.contains("-o") ? QStringList{} : QStringList{"-o", "out.wav"};
        const ToolRun r = render(dir.path(), output + c.args, c.input);
        const std::string what = c.args.join(' ').toStdString();
        expectRefusal(r, c.names, what);
        EXPECT_EQ(readAll(dir.file("out.wav")), "old") << what;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), expected) << what;
    }
}

// An endless input ends the run as soon as it passes 24 hours of Morse,
// while it is read; a device of NUL bytes or noise at its first NUL byte.
// Nothing is left behind.
TEST(RenderPractice, EndsAnEndlessInputWhileReadingIt) {
    const struct {
        const char* script;
        const char* names;
    } cases[] = {
        {"yes PARIS | exec \"$0\" --file - -o y.wav", "24 hours"},
        {"yes PARIS | exec \"$0\" --file - -o y.ogg --text-out y.txt", "24 hours"},
        {"exec \"$0\" --file /dev/zero -o y.ogg", "NUL"},
        {"exec \"$0\" --file /dev/urandom -o y.mp3", "NUL"},
    };
    for (const auto& c : cases) {
        ScopedWorkDir dir;
        const ToolRun r = run("/bin/sh", dir.path(), {"-c", c.script, MORVIK_RENDER_BIN});
        expectRefusal(r, c.names, c.script);
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty()) << c.script;
    }
}

// SIGINT, SIGTERM or SIGHUP while a file is rendered: the new files beside
// the target are removed, and the tool dies by the signal.
TEST(RenderPractice, AStopSignalLeavesNoFileBehind) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (const char* name : {"s.ogg", "s.mp3", "s.flac", "s.wav"}) {
            ScopedWorkDir dir;
            const std::string what = std::string(name) + " signal " + std::to_string(signal);
            QProcess p;
            p.setWorkingDirectory(dir.path());
            p.start(MORVIK_RENDER_BIN, {"--koch", "9", "--groups", "5000", "--noise", "10",
                                        "--rate", "48000", "-o", name, "--text-out", "s.txt"});
            ASSERT_TRUE(p.waitForStarted()) << what;
            // Ready: the new file is being written beside the target.
            for (int k = 0;
                 k < 30000 &&
                 QDir(dir.path()).entryList({".morvik-*"}, QDir::Files | QDir::Hidden).isEmpty();
                 ++k) {
                ASSERT_EQ(p.state(), QProcess::Running)
                    << what << ": " << p.readAllStandardError().toStdString();
                QThread::msleep(1);
            }
            ::kill(static_cast<pid_t>(p.processId()), signal);
            ASSERT_TRUE(p.waitForFinished(60000)) << what;
            EXPECT_EQ(p.exitStatus(), QProcess::CrashExit) << what;
            EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty())
                << what << ": "
                << QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
        }
    }
}

// Rendered and decoded again by the listening decoder, each format gives
// back its text: scored by morvik-score, it passes.
TEST(RenderPractice, DecodesBackToItsText) {
#ifndef MORVIK_LISTEN_BIN
    GTEST_SKIP() << "morvik-listen is not part of this build";
#else
    for (const char* name : {"d.wav", "d.flac", "d.ogg", "d.opus", "d.mp3"}) {
        ScopedWorkDir dir;
        const ToolRun r =
            render(dir.path(), {"--koch", "20", "--groups", "15", "--seed", "21", "--wpm", "20",
                                "--rate", "8000", "-o", name, "--text-out", "sent.txt"});
        ASSERT_EQ(r.status, 0) << name << ": " << r.err.toStdString();
        const ToolRun heard = run(MORVIK_LISTEN_BIN, dir.path(), {name});
        ASSERT_EQ(heard.status, 0) << name << ": " << heard.err.toStdString();
        writeFile(dir.file("heard.txt"), heard.out);
        const ToolRun score = run(MORVIK_SCORE_BIN, dir.path(), {"sent.txt", "heard.txt"});
        EXPECT_EQ(score.status, 0) << name << ":\n" << score.out.toStdString();
    }
#endif
}

namespace {

// The codes a recording keys, read back from its element timing: tones
// louder than a third of the peak (gaps shorter than half the shortest
// tone are the carrier's own zero crossings), a tone over two dots a dash,
// a gap over two dots between characters, over five between words (" ").
std::vector<std::string> codesHeard(const std::vector<std::int16_t>& samples) {
    int peak = 1;
    for (const std::int16_t v : samples) peak = std::max(peak, std::abs(int{v}));
    std::vector<std::pair<bool, std::int64_t>> runs;  // on/off and length
    for (const std::int16_t v : samples) {
        const bool on = std::abs(int{v}) * 3 > peak;
        if (runs.empty() || runs.back().first != on) runs.push_back({on, 0});
        ++runs.back().second;
    }
    // carrier half-periods merged into their tone
    const std::int64_t ripple = 40;
    std::vector<std::pair<bool, std::int64_t>> merged;
    for (const auto& r : runs) {
        if (!merged.empty() && !r.first && r.second < ripple) {
            merged.back().second += r.second;
        } else if (!merged.empty() && merged.back().first == r.first) {
            merged.back().second += r.second;
        } else {
            merged.push_back(r);
        }
    }
    std::int64_t dot = INT64_MAX;
    for (const auto& r : merged) {
        if (r.first) dot = std::min(dot, r.second);
    }
    std::vector<std::string> codes;
    std::string code;
    bool started = false;
    for (const auto& r : merged) {
        if (r.first) {
            code.push_back(r.second > 2 * dot ? '-' : '.');
            started = true;
        } else if (started && r.second > 2 * dot) {
            if (!code.empty()) codes.push_back(code);
            code.clear();
            if (r.second > 5 * dot) codes.emplace_back(" ");
        }
    }
    if (!code.empty()) codes.push_back(code);
    while (!codes.empty() && codes.back() == " ") codes.pop_back();
    return codes;
}

struct AlphabetText {
    const char* alphabet;
    const char* text;
    bool ebook2cw;  // ebook2cw has this alphabet
};
// A text in each alphabet, prosigns included.
constexpr AlphabetText kAlphabetTexts[] = {
    {"latin",
     "K\xc3\x84SE \xc3\x96L \xc3\x9c"
     "BER ( ) + @ = <AR> <SK> <KN>",
     true},
    {"greek",
     "\xce\x9a\xce\x91\xce\x9b\xce\x97\xce\x9c\xce\x95\xce\xa1\xce\x91 "
     "\xcf\x86\xce\xb9\xce\xbb\xce\xb5 <BT>",
     true},
    {"cyrillic",
     "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xd0\xbc\xd0\xb8\xd1\x80 "
     "\xd0\xa9\xd0\x96\xd0\xad <AR>",
     true},
    {"hebrew", "\xd7\x91\xd7\x95\xd7\xa7\xd7\xa8 \xd7\x98\xd7\x95\xd7\x91 <SK>", true},
    {"arabic", "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 \xd8\xb9\xd9\x84\xd9\x8a\xd9\x83\xd9\x85 <AR>",
     true},
    {"persian", "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 \xd9\xbe\xda\x86\xda\xaf <AR>", false},
    {"wabun", "<DO> \xe3\x82\xb3\xe3\x83\xb3\xe3\x83\x8b\xe3\x83\x81\xe3\x83\x8f <SN>", false},
    {"skats", "\xec\x95\x88\xeb\x85\x95 \xed\x95\x98\xec\x84\xb8\xec\x9a\x94 <AR>", false},
};

// What a text keys in its alphabet: each symbol's code, word gaps as " ".
std::vector<std::string> codesOf(const char* text, const char* alphabet) {
    std::vector<std::string> codes;
    for (const auto& s : Alphabet::encode(text, *Alphabet::parseName(alphabet)).symbols) {
        codes.push_back(s.kind == Alphabet::Symbol::Kind::WordGap ? " " : s.code);
    }
    return codes;
}

// The codes read back as text in the alphabet, prosigns as "<AR>".
std::string readBack(const std::vector<std::string>& codes, const char* alphabet,
                     const std::vector<Alphabet::Symbol>& sent) {
    std::string text;
    for (std::size_t k = 0; k < codes.size(); ++k) {
        if (codes[k] == " ") {
            text += ' ';
            continue;
        }
        const bool prosign = k < sent.size() && sent[k].kind == Alphabet::Symbol::Kind::Prosign;
        const auto s =
            Alphabet::decode(codes[k], *Alphabet::parseName(alphabet),
                             prosign ? Alphabet::Prefer::Prosign : Alphabet::Prefer::Character);
        text += s ? s->text : "*";
    }
    return text;
}

}  // namespace

// A text in each alphabet keys its characters and prosigns with their
// codes, each prosign with no gap inside it, and reads back exactly.
TEST(RenderPractice, EachAlphabetKeysItsCodesAndReadsBack) {
    for (const AlphabetText& c : kAlphabetTexts) {
        ScopedWorkDir dir;
        const ToolRun r = render(dir.path(), {"--text", c.text, "--alphabet", c.alphabet, "--rate",
                                              "8000", "-o", "a.wav", "--text-out", "sent.txt"});
        ASSERT_EQ(r.status, 0) << c.alphabet << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << c.alphabet << ": " << r.err.toStdString();
        const Alphabet::Encoded sent = Alphabet::encode(c.text, *Alphabet::parseName(c.alphabet));
        std::string sentText;
        for (const auto& s : sent.symbols) sentText += s.text;
        EXPECT_EQ(readAll(dir.file("sent.txt")).toStdString(), sentText + "\n") << c.alphabet;
        const std::vector<std::string> heard = codesHeard(readAudio(dir.file("a.wav")).samples);
        EXPECT_EQ(heard, codesOf(c.text, c.alphabet)) << c.alphabet;
        EXPECT_EQ(readBack(heard, c.alphabet, sent.symbols), sentText) << c.alphabet;
    }
}

// The same texts rendered by ebook2cw (in the alphabets it has) key the
// same codes and read back to the same text.
TEST(RenderPractice, Ebook2cwKeysTheSameCodes) {
    if (std::system("command -v ebook2cw >/dev/null 2>&1") != 0) {
        FAIL() << "ebook2cw is not installed (apt-get install ebook2cw; scripts/test.sh installs "
                  "it)";
    }
    for (const AlphabetText& c : kAlphabetTexts) {
        if (!c.ebook2cw) continue;
        ScopedWorkDir dir;
        QProcess p;
        p.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", dir.path());  // ebook2cw writes its settings there
        p.setProcessEnvironment(env);
        p.start("ebook2cw", {"-u", "-O", "-w", "20", "-s", "8000", "-o", "e"});
        ASSERT_TRUE(p.waitForStarted()) << "cannot start ebook2cw";
        p.write(QByteArray(c.text) + "\n");
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const Audio a = readAudio(dir.file("e0000.ogg"));
        ASSERT_TRUE(a.ok) << c.alphabet << ": ebook2cw wrote no e0000.ogg";
        const std::vector<std::string> heard = codesHeard(a.samples);
        EXPECT_EQ(heard, codesOf(c.text, c.alphabet)) << c.alphabet;
        const Alphabet::Encoded sent = Alphabet::encode(c.text, *Alphabet::parseName(c.alphabet));
        std::string sentText;
        for (const auto& s : sent.symbols) sentText += s.text;
        EXPECT_EQ(readBack(heard, c.alphabet, sent.symbols), sentText) << c.alphabet;
    }
}

// A German, a Russian and a Greek text: each letter with a code keeps it,
// nothing is changed without a word on standard error, and what is skipped
// or sent as another character is counted and named.
TEST(RenderPractice, FileInAnyAlphabetChangesNothingSilently) {
    const struct {
        const char* text;
        const char* sent;
        const char* said[2];  // on standard error
    } cases[] = {
        {"Gr\xc3\xbc\xc3\x9f"
         "e aus K\xc3\xb6ln \xe2\x80\x93 \xe2\x80\x9eStra\xc3\x9f"
         "e\xe2\x80\x9c \xe2\x82\xac 5\n",
         "GR\xc3\x9c\xc3\x9f"
         "E AUS K\xc3\x96LN - \"STRA\xc3\x9f"
         "E\" 5\n",
         {"skipped 1 character(s) without a Morse code: '\xe2\x82\xac' (1)",
          "sent 3 character(s) without a code of their own as others: '\xe2\x80\x93' as '-' (1), "
          "'\xe2\x80\x9e' as '\"' (1), '\xe2\x80\x9c' as '\"' (1)"}},
        {"\xd0\xa1\xd1\x8a\xd0\xb5\xd1\x88\xd1\x8c \xd0\xb5\xd1\x89\xd1\x91 "
         "\xc2\xab\xd0\xbc\xd1\x8f"
         "\xd0\xb3\xd0\xba\xd0\xb8\xd1\x85\xc2\xbb \xe2\x84\x96 5\n",
         "\xd0\xa1\xd0\xaa\xd0\x95\xd0\xa8\xd0\xac \xd0\x95\xd0\xa9\xd0\x81 \"\xd0\x9c\xd0\xaf"
         "\xd0\x93\xd0\x9a\xd0\x98\xd0\xa5\" 5\n",
         {"skipped 1 character(s) without a Morse code: '\xe2\x84\x96' (1)",
          "sent 2 character(s) without a code of their own as others: '\xc2\xab' as '\"' (1), "
          "'\xc2\xbb' as '\"' (1)"}},
        {"\xce\x9e\xce\xb5\xcf\x83\xce\xba\xce\xb5\xcf\x80\xce\xac\xce\xb6\xcf\x89 \xcf\x88\xcf\x85"
         "\xcf\x87\xce\xae \xe2\x82\xac\n",
         "\xce\x9e\xce\x95\xce\xa3\xce\x9a\xce\x95\xce\xa0\xce\x91\xce\x96\xce\xa9 \xce\xa8\xce\xa5"
         "\xce\xa7\xce\x97\n",
         {"skipped 1 character(s) without a Morse code: '\xe2\x82\xac' (1)",
          "sent 2 character(s) without a code of their own as others: '\xce\xac' as '\xce\x91' "
          "(1), '\xce\xae' as '\xce\x97' (1)"}},
    };
    for (const auto& c : cases) {
        ScopedWorkDir dir;
        writeFile(dir.file("book.txt"), c.text);
        const ToolRun r =
            render(dir.path(), {"--file", "book.txt", "-o", "b.ogg", "--text-out", "sent.txt"});
        ASSERT_EQ(r.status, 0) << c.text << r.err.toStdString();
        EXPECT_EQ(readAll(dir.file("sent.txt")).toStdString(), c.sent);
        for (const char* line : c.said) {
            EXPECT_TRUE(r.err.contains(line)) << r.err.toStdString();
        }
        EXPECT_EQ(r.err.count('\n'), 2) << r.err.toStdString();
    }
}
