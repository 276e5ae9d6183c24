// morvik-listen as a user runs it on files: formats and rates, standard
// input, --json, the errors, and the chunks its pseudo-terminal sends, read
// with the trainer's own serial port.
#include "keyport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "alphabet.h"
#include "fist.h"

namespace {

struct Result {
    int exitCode = -1;
    std::string out;
    std::string err;
};

Result runListen(const QStringList& args, const QByteArray& input = {},
                 const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                 const QString& program = QStringLiteral(MORVIK_LISTEN)) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForStarted()) return {};
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) p.kill();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

class ListenTool : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Keys `text` at `rate` into a WAV file and returns its path.
    QString wav(const std::string& text, int rate, const char* name, double snrDb = INFINITY) {
        Fist::Style style;
        style.sampleRate = rate;
        style.snrDb = snrDb;
        style.hz = 650;
        const QString path = dir.filePath(QString::fromLatin1(name));
        std::string error;
        EXPECT_TRUE(
            Fist::writeWav(path.toStdString(), Fist::key(text, style).samples, rate, &error))
            << error;
        return path;
    }

    QTemporaryDir dir;
};

const std::string kText = "CQ CQ DE N0CALL PSE K";

TEST_F(ListenTool, DecodesFilesOfSeveralFormatsAndRates) {
    const QString base = wav(kText, 8000, "base.wav", 10.0);
    const QString stereo = dir.filePath("stereo.wav");
    const QString flac = dir.filePath("cw.flac");
    const QString ogg = dir.filePath("cw.ogg");
    // sox: a second channel of silence; a FLAC at 44100; an OGG Vorbis at 22050.
    ASSERT_EQ(QProcess::execute("sox", {base, stereo, "remix", "1", "0"}), 0);
    ASSERT_EQ(QProcess::execute("sox", {base, "-r", "44100", flac}), 0);
    ASSERT_EQ(QProcess::execute("sox", {base, "-r", "22050", ogg}), 0);
    for (const QString& file : {base, stereo, flac, ogg, wav(kText, 48000, "48k.wav")}) {
        const Result r = runListen({file});
        EXPECT_EQ(r.exitCode, 0) << file.toStdString() << ": " << r.err;
        EXPECT_EQ(Fist::normalized(r.out), kText) << file.toStdString();
        ASSERT_FALSE(r.out.empty());
        EXPECT_EQ(r.out.back(), '\n');
        EXPECT_EQ(r.err, "") << "standard error is no terminal: no readout";
    }
}

TEST_F(ListenTool, ReadsAWavFromStandardInputAndWritesJson) {
    QFile file(wav(kText, 4000, "in.wav"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    Result r = runListen({"-"}, bytes);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Fist::normalized(r.out), kText);

    r = runListen({"--json", "-"}, bytes);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
    EXPECT_EQ(Fist::normalized(o.value("text").toString().toStdString()), kText);
    EXPECT_NEAR(o.value("pitch_hz").toDouble(), 650, 3);
    EXPECT_NEAR(o.value("wpm").toDouble(), 20, 3);
    EXPECT_GT(o.value("seconds").toDouble(), 5.0);
}

// Standard input is decoded as it arrives: the first words are printed
// while the pipe is still open.
TEST_F(ListenTool, StreamsStandardInput) {
    QFile file(wav(kText + " " + kText, 4000, "stream.wav"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QProcess p;
    p.start(QStringLiteral(MORVIK_LISTEN), {"-"});
    ASSERT_TRUE(p.waitForStarted());
    p.write(bytes.left(bytes.size() * 3 / 4));
    QByteArray out;
    while (!out.contains("N0CALL") && p.waitForReadyRead(20000)) out += p.readAllStandardOutput();
    EXPECT_TRUE(out.contains("CQ CQ DE N0CALL")) << out.toStdString();
    EXPECT_EQ(p.state(), QProcess::Running);
    p.write(bytes.mid(bytes.size() * 3 / 4));
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(60000));
    out += p.readAllStandardOutput();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(Fist::normalized(out.toStdString()), kText + " " + kText);
}

// A file cut short keeps the text read so far, says so and exits 1; a
// write that fails names its reason.
TEST_F(ListenTool, ACutFileAndAFailedWriteAreSaid) {
    QFile file(wav(kText, 4000, "whole.wav"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    Result r = runListen({"-"}, bytes.left(bytes.size() / 2));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("ends early"), std::string::npos) << r.err;
    EXPECT_EQ(Fist::normalized(r.out).substr(0, 5), "CQ CQ");

    QProcess p;
    p.setStandardOutputFile(QStringLiteral("/dev/full"));
    p.start(QStringLiteral(MORVIK_LISTEN), {file.fileName()});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_NE(p.readAllStandardError().indexOf("standard output: No space left on device"), -1);
}

// Each bad start gets one line on standard error and exit status 2.
TEST_F(ListenTool, BadInputGetsOneLineAndStatus2) {
    QFile text(dir.filePath("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not audio at all\n");
    text.close();
    const QString slow = wav("CQ", 2000, "slow.wav");
    QProcessEnvironment noServer = QProcessEnvironment::systemEnvironment();
    noServer.insert("PULSE_SERVER", "unix:" + dir.filePath("no-server"));
    const struct {
        QStringList args;
        const char* says;
        QProcessEnvironment env;
    } cases[] = {
        {{dir.filePath("missing.wav")}, "cannot be read as audio", {}},
        {{text.fileName()}, "cannot be read as audio", {}},
        {{"-"}, "standard input: cannot be read as audio", {}},
        {{slow}, "below twice the highest pitch", {}},
        {{"--hz", "1500", slow}, "below twice the pitch", {}},
        {{"--wpm", "90", slow}, "--wpm", {}},
        {{"--hz", "abc", slow}, "--hz", {}},
        {{"--min-hz", "900", "--max-hz", "880", slow}, "--min-hz", {}},
        {{"--hz", "700", "--max-hz", "900", slow}, "both given", {}},
        {{"--input", "mic", slow}, "both given", {}},
        {{"--json"}, "needs a FILE", {}},
        {{"--bogus"}, "--bogus", {}},
        {{"--alphabet", "klingon", slow}, "--alphabet", {}},
        {{"--pty-utf8", slow}, "needs --pty", {}},
        {{}, "no sound server answers", noServer},
        {{"--list-inputs"}, "no sound server answers", noServer},
    };
    for (const auto& c : cases) {
        const Result r = c.env.isEmpty() ? runListen(c.args) : runListen(c.args, {}, c.env);
        const std::string name = c.args.join(' ').toStdString();
        EXPECT_EQ(r.exitCode, 2) << name;
        EXPECT_EQ(r.err.rfind("morvik-listen: ", 0), 0u) << name << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << name << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << name << ": " << r.err;
        EXPECT_EQ(r.out, "") << name;
    }
}

// A text in each alphabet, prosigns included, rendered by morvik-render and
// read back by morvik-listen --alphabet: the same text (folded: Hebrew final
// letters as their plain forms). Where ebook2cw is installed, its render of
// the alphabets it has reads the same.
TEST_F(ListenTool, ReadsEveryAlphabetAndItsProsigns) {
    const struct {
        const char* alphabet;
        const char* text;
        bool ebook2cw;  // ebook2cw has this alphabet
    } cases[] = {
        {"latin", "GRÜSSE AUS KÖLN ÄÑÇ 73 <BK> <SK> <HH> <SOS>", true},
        {"greek", "ΚΑΛΗΜΕΡΑ ΨΧΩ ΞΘ 73 <SK>", true},
        {"cyrillic", "ПРИВЕТ ЩЮЯ ЧШЦ ЖЫЙ 73 <SK>", true},
        {"hebrew", "שבת טוב צק 73 <SK>", true},
        {"arabic", "مرحبا بالعالم ظض 73 <SK>", true},
        {"persian", "سلام پژچ گ 73 <SK>", false},
        {"wabun", "<DO> コンニチハ ヰヱ <SN>", false},
        {"skats", "ㅎㅏㄴ ㄱㅡㄹ ㅐㅔ 73 <SK>", false},
    };
    const bool haveEbook2cw = QProcess::execute("sh", {"-c", "command -v ebook2cw"}) == 0;
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.alphabet);
        const std::string want = Fist::normalized(Alphabet::fold(c.text));
        const QString file = dir.filePath(name + ".wav");
        QProcess render;
        render.start(QStringLiteral(MORVIK_RENDER),
                     {"--alphabet", name, "--text", QString::fromUtf8(c.text), "-o", file});
        ASSERT_TRUE(render.waitForFinished(60000));
        ASSERT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
        Result r = runListen({"--alphabet", name, file});
        EXPECT_EQ(r.exitCode, 0) << c.alphabet << ": " << r.err;
        EXPECT_EQ(Fist::normalized(r.out), want) << c.alphabet;
        r = runListen({"--json", "--alphabet", name, file});
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
        EXPECT_EQ(Fist::normalized(o.value("text").toString().toStdString()), want) << r.out;
        if (!c.ebook2cw || !haveEbook2cw) continue;
        // ebook2cw writes CHAPTER0000.ogg-like names from -o, and its
        // settings in $HOME: both kept in the test's folder.
        QProcess e;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", dir.path());
        e.setProcessEnvironment(env);
        e.setWorkingDirectory(dir.path());
        e.start("ebook2cw", {"-u", "-O", "-w", "20", "-f", "700", "-o", "e2cw-" + name});
        ASSERT_TRUE(e.waitForStarted());
        e.write(QByteArray(c.text) + "\n");
        e.closeWriteChannel();
        ASSERT_TRUE(e.waitForFinished(60000));
        ASSERT_EQ(e.exitCode(), 0) << e.readAllStandardError().toStdString();
        r = runListen({"--alphabet", name, dir.filePath("e2cw-" + name + "0000.ogg")});
        EXPECT_EQ(r.exitCode, 0) << c.alphabet << " (ebook2cw): " << r.err;
        EXPECT_EQ(Fist::normalized(r.out), want) << c.alphabet << " (ebook2cw)";
    }
}

// On the pseudo-terminal a prosign or a character that is no ASCII byte is
// one '*' (one position in the trainer's check), or with --pty-utf8 its
// UTF-8 bytes and "<SK>".
TEST_F(ListenTool, ThePtySendsProsignsAndWideCharactersAsChosen) {
    const QString file = dir.filePath("wide.wav");
    ASSERT_EQ(QProcess::execute(QStringLiteral(MORVIK_RENDER),
                                {"--text", "KÖLN <SK>", "--wpm", "30", "-o", file}),
              0);
    const struct {
        QStringList options;
        std::string bytes;
    } cases[] = {
        {{"--pty"}, "K*LN *"},
        {{"--pty", "--pty-utf8"}, "KÖLN <SK>"},
    };
    for (const auto& c : cases) {
        QProcess p;
        p.start(QStringLiteral(MORVIK_LISTEN), c.options + QStringList{"--realtime", file});
        ASSERT_TRUE(p.waitForStarted());
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.canReadLine(); }, 10000)) << "no path";
        const QString pty = QString::fromLocal8Bit(p.readLine().trimmed());
        // Read as raw bytes (the trainer's port would turn each byte above
        // 0x7F into '?').
        const int fd = ::open(pty.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
        ASSERT_GE(fd, 0) << pty.toStdString();
        QByteArray bytes;
        for (bool running = true; running;) {
            running = p.state() == QProcess::Running;
            char buffer[256];
            ssize_t n;
            while ((n = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, n);
            if (running) p.waitForFinished(20);
        }
        ::close(fd);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_EQ(bytes.trimmed().toStdString(), c.bytes);
    }
}

TEST_F(ListenTool, HelpAndVersion) {
    Result r = runListen({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("--pty"), std::string::npos);
    r = runListen({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.rfind("morvik-listen ", 0), 0u) << r.out;
}

// What the trainer's port receives, chunk by chunk, from a file read at its
// own pace: a chunk per character, a word gap as one space, the end pattern
// (.-.-.) as "+", a long pause as a line break.
TEST_F(ListenTool, ThePseudoTerminalSendsTheChunksOfAKeyDecoder) {
    Fist::Style style;
    style.wpm = 30;
    style.tailMs = 3500;  // a long pause: the line ends
    std::vector<float> samples = Fist::key("CQ DE", style).samples;
    style.leadMs = 0;
    style.tailMs = 800;
    const std::vector<float> second = Fist::engineRender("K", 40, 700);
    samples.insert(samples.end(), second.begin(), second.end());
    const QString path = dir.filePath("pty.wav");
    ASSERT_TRUE(Fist::writeWav(path.toStdString(), samples, 4000));

    QProcess p;
    p.start(QStringLiteral(MORVIK_LISTEN), {"--pty", "--realtime", path});
    ASSERT_TRUE(p.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.canReadLine(); }, 10000)) << "no path printed";
    const QString pty = QString::fromLocal8Bit(p.readLine().trimmed());
    Serial::KeyPort port;
    QStringList chunks;
    QObject::connect(&port, &Serial::KeyPort::dataReceived, &port,
                     [&](const QString& chunk) { chunks.append(chunk); });
    ASSERT_EQ(port.open(pty), Serial::OpenFailure::None) << pty.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 30000));
    QTest::qWait(100);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // The first characters come together: decoded from the samples held
    // while the pitch was found, or sent before the port was open. After the
    // line break (the trainer's port turns CR LF into one line break) each
    // chunk is one character.
    EXPECT_EQ(chunks.join(QString()), "CQ DE \nVVV= K +");
    const qsizetype lineEnd = chunks.indexOf("\n");
    ASSERT_GE(lineEnd, 0) << chunks.join('|').toStdString();
    const QStringList secondLine = {"V", "V", "V", "=", " ", "K", " ", "+"};
    EXPECT_EQ(chunks.mid(lineEnd + 1), secondLine) << chunks.join('|').toStdString();
    const std::string out = p.readAllStandardOutput().toStdString();
    EXPECT_EQ(out, "CQ DE \nVVV= K +\n");
}

// Text that nobody takes from the pseudo-terminal ("CQ DE N0CALL " and its
// word gap) is counted on standard
// error, and the status is 1.
TEST_F(ListenTool, TextNobodyTookFromThePtyIsCounted) {
    const Result r = runListen({"--pty", wav("CQ DE N0CALL", 4000, "unread.wav")});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("13 characters were not taken from /dev/pts/"), std::string::npos)
        << r.err;
}

}  // namespace
