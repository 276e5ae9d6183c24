// Real playback through PulseAudio: the sink named by MORVIK_TEST_SINK is
// recorded from its monitor while "deda.wav" plays, and a Goertzel filter at
// each pitch tells which tone was heard in every 20 ms window. Covers stop
// with nothing playing, missing and unplayable files, stop, and new
// recordings replacing old ones.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include "sound.h"
#include "testsupport.h"
#include "wave.h"

namespace {

constexpr int kRecordRate = 8000;
constexpr int kWindow = 160;  // 20 ms
constexpr int kWindowMs = 1000 * kWindow / kRecordRate;
constexpr int kLowHz = 600;
constexpr int kHighHz = 900;

// Records the sink's monitor to a file, as raw 16-bit mono at 8000 per
// second, while a silent stream keeps the sink running.
class Recorder {
public:
    Recorder(const QString& sink, const QString& file) : sink_(sink), file_(file) {}
    ~Recorder() {
        for (QProcess* p : {&recorder_, &keepAlive_}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(3000);
            }
        }
    }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    bool start(QString* why) {
        const QStringList format = {"--raw", "--format=s16le", "--rate=8000", "--channels=1"};
        // A short latency on both streams keeps the sink rendering in small
        // blocks, so the recording follows the clock closely.
        keepAlive_.start("pacat",
                         format + QStringList{"-d", sink_, "--latency-msec=20", "/dev/zero"});
        if (!keepAlive_.waitForStarted(3000)) {
            *why = "cannot start pacat: " + keepAlive_.errorString();
            return false;
        }
        recorder_.setStandardOutputFile(file_);
        recorder_.start("parec",
                        format + QStringList{"-d", sink_ + ".monitor", "--latency-msec=20"});
        if (!recorder_.waitForStarted(3000)) {
            *why = "cannot start parec: " + recorder_.errorString();
            return false;
        }
        QElapsedTimer t;
        t.start();
        while (bytes() == 0 && t.elapsed() < 10000) QTest::qWait(20);
        if (bytes() == 0) {
            *why = "parec recorded nothing from " + sink_ + ".monitor within 10 s";
            return false;
        }
        return true;
    }

    qint64 bytes() const { return QFileInfo(file_).size(); }

    // Samples recorded between two byte positions.
    std::vector<std::int16_t> samples(qint64 from, qint64 to) const {
        QFile f(file_);
        if (!f.open(QIODevice::ReadOnly) || !f.seek(from & ~qint64{1})) return {};
        const QByteArray raw = f.read(to - from);
        std::vector<std::int16_t> out(static_cast<std::size_t>(raw.size() / 2));
        for (std::size_t i = 0; i < out.size(); ++i) {
            const auto lo = static_cast<unsigned char>(raw[2 * i]);
            const auto hi = static_cast<unsigned char>(raw[2 * i + 1]);
            out[i] = static_cast<std::int16_t>(lo | (hi << 8));
        }
        return out;
    }

private:
    QString sink_;
    QString file_;
    QProcess keepAlive_;
    QProcess recorder_;
};

// Amplitude of the component at `hz` in a Hann-windowed block (Goertzel).
double toneAmplitude(const std::int16_t* x, int n, int hz) {
    const double pi = 3.141592653589793;
    const double coeff = 2 * std::cos(2 * pi * hz / kRecordRate);
    double s1 = 0, s2 = 0;
    for (int i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * pi * i / (n - 1));
        const double s0 = x[i] * w + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 4 * std::sqrt(power) / n;  // 2/n for the sine, 2 for the Hann window's gain
}

enum class Heard { Silence, Low, High, Other };

// What each 20 ms window holds.
std::vector<Heard> listen(const std::vector<std::int16_t>& x) {
    std::vector<Heard> out;
    for (std::size_t at = 0; at + kWindow <= x.size(); at += kWindow) {
        double energy = 0;
        for (int i = 0; i < kWindow; ++i) energy += double(x[at + i]) * x[at + i];
        const double peak = std::sqrt(2 * energy / kWindow);  // of a sine with this energy
        const double low = toneAmplitude(&x[at], kWindow, kLowHz);
        const double high = toneAmplitude(&x[at], kWindow, kHighHz);
        if (peak < 1000) {
            out.push_back(Heard::Silence);
        } else if (low > 0.5 * peak && low > 4 * high) {
            out.push_back(Heard::Low);
        } else if (high > 0.5 * peak && high > 4 * low) {
            out.push_back(Heard::High);
        } else {
            out.push_back(Heard::Other);
        }
    }
    return out;
}

int count(const std::vector<Heard>& windows, Heard what, std::size_t from = 0) {
    int n = 0;
    for (std::size_t i = from; i < windows.size(); ++i) n += windows[i] == what;
    return n;
}

// Milliseconds from the first to the end of the last window holding `what`.
int spanMs(const std::vector<Heard>& windows, Heard what) {
    int first = -1, last = -1;
    for (int i = 0; i < static_cast<int>(windows.size()); ++i) {
        if (windows[i] == what) {
            if (first < 0) first = i;
            last = i;
        }
    }
    return first < 0 ? 0 : (last - first + 1) * kWindowMs;
}

std::string describe(const std::vector<Heard>& windows) {
    std::string s;
    for (Heard h : windows) s += "._LH?"[1 + static_cast<int>(h)];
    return s;
}

// Renders a recording of dashes at `hz` (much longer than any play below).
void generate(int hz) {
    const std::string text = "TTTTTTTTTTTTTTTTTTTT";
    ASSERT_TRUE(
        SoundBld::Sound().SoundGen(text.data(), static_cast<std::int32_t>(text.size()), 120, hz));
}

}  // namespace

TEST(SoundPlayback, PlaysStopsAndPlaysEachNewRecording) {
    const QString sink = qEnvironmentVariable("MORVIK_TEST_SINK");
    ASSERT_FALSE(sink.isEmpty())
        << "MORVIK_TEST_SINK is not set: this test needs a PulseAudio server with a null sink "
           "of that name (scripts/test.sh starts one)";
    QProcess info;
    info.start("pactl", {"info"});
    ASSERT_TRUE(info.waitForFinished(5000) && info.exitStatus() == QProcess::NormalExit &&
                info.exitCode() == 0)
        << "pactl info failed: no PulseAudio server reachable (XDG_RUNTIME_DIR="
        << qEnvironmentVariable("XDG_RUNTIME_DIR").toStdString() << ")";

    // QSoundEffect plays to the default output.
    QProcess defaultSink;
    defaultSink.start("pactl", {"get-default-sink"});
    ASSERT_TRUE(defaultSink.waitForFinished(5000));
    ASSERT_EQ(defaultSink.readAllStandardOutput().trimmed().toStdString(), sink.toStdString())
        << "the sound server's default sink is not MORVIK_TEST_SINK (pactl set-default-sink "
        << sink.toStdString() << ")";

    ScopedWorkDir dir;
    Recorder rec(sink, dir.file("rec.raw"));
    QString why;
    ASSERT_TRUE(rec.start(&why)) << why.toStdString();
    WaveBld::Wave wave;

    // 0. Stop with nothing playing, a missing file and a file that is no
    // sound: nothing is heard, nothing fails.
    const qint64 start = rec.bytes();
    wave.StopWave();
    wave.PlayWave();  // there is no "deda.wav" yet
    QTest::qWait(600);
    {
        QFile junk(dir.file("deda.wav"));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("RIFF but not a sound");
    }
    wave.PlayWave();
    QTest::qWait(600);
    wave.StopWave();
    const auto nothing = listen(rec.samples(start, rec.bytes()));
    EXPECT_GE(nothing.size(), 40u) << "the recorder fell behind: " << describe(nothing);
    EXPECT_EQ(count(nothing, Heard::Silence), static_cast<int>(nothing.size()))
        << "something was heard: " << describe(nothing);

    // 1. The low pitch is heard while it plays, and StopWave ends it at once.
    generate(kLowHz);
    const qint64 mark0 = rec.bytes();
    wave.PlayWave();
    QTest::qWait(1500);
    wave.StopWave();
    QTest::qWait(1000);
    const qint64 mark1 = rec.bytes();
    const auto first = listen(rec.samples(mark0, mark1));
    EXPECT_GE(count(first, Heard::Low), 10) << describe(first);
    EXPECT_EQ(count(first, Heard::High), 0) << describe(first);
    EXPECT_LE(spanMs(first, Heard::Low), 1500 + 300)
        << "played on after StopWave: " << describe(first);

    // 2. The file rewritten at the high pitch: the new sound is played, not
    // the one heard before.
    generate(kHighHz);
    wave.PlayWave();
    QTest::qWait(1500);
    const qint64 mark2 = rec.bytes();
    const auto second = listen(rec.samples(mark1, mark2));
    EXPECT_GE(count(second, Heard::High), 10) << describe(second);
    EXPECT_EQ(count(second, Heard::Low), 0) << "the old recording played: " << describe(second);

    // 3. Rewritten at the low pitch again and played while the high one
    // plays: the new sound replaces the old one.
    generate(kLowHz);
    wave.PlayWave();
    QTest::qWait(1500);
    wave.StopWave();
    QTest::qWait(300);
    const auto third = listen(rec.samples(mark2, rec.bytes()));
    const std::size_t settled = 400 / kWindowMs;  // the old sound may still be heard up to here
    EXPECT_GE(count(third, Heard::Low), 10) << describe(third);
    EXPECT_EQ(count(third, Heard::High, settled), 0)
        << "the replaced sound played on: " << describe(third);
}

// The desktop's sound settings list the trainer's sound under its own name
// (and icon), not Qt's "QtPulseAudio:PID".
TEST(SoundPlayback, TheSoundSettingsShowTheProgramsName) {
    QProcess info;
    info.start("pactl", {"info"});
    ASSERT_TRUE(info.waitForFinished(5000) && info.exitCode() == 0)
        << "pactl info failed: no sound server reachable";
    ScopedWorkDir dir;
    generate(kLowHz);
    WaveBld::Wave wave;
    wave.PlayWave();
    QString inputs;
    const bool listed = QTest::qWaitFor(
        [&] {
            QProcess list;
            list.start("pactl", {"list", "sink-inputs"});
            if (!list.waitForFinished(5000)) return false;
            inputs = QString::fromUtf8(list.readAllStandardOutput());
            return inputs.contains(u"application.name = \"CW Morvik Trainer\"");
        },
        10000);
    wave.StopWave();
    EXPECT_TRUE(listed) << "the sound server lists no stream named after the program:\n"
                        << inputs.toStdString();
    EXPECT_TRUE(inputs.contains(u"application.icon_name = \"org.example.morvik\""))
        << inputs.toStdString();
    EXPECT_FALSE(inputs.contains(u"QtPulseAudio")) << inputs.toStdString();
}
