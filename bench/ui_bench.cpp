// bench_ui: the trainer's window (offscreen unless a platform is set), each
// figure including the layout and repaint that follow:
//   Check with 300 mismatches (all positions wrong, or every other one, so
//   that each mark is a range of its own) — well inside one frame, < 16 ms;
//   Check after a 1 MB paste (the input box keeps its first 100,000
//   characters), from the click until the box is laid out and painted
//   — < 200 ms;
//   Generate at 10 wpm, from the click to an enabled Start;
//   the worst that can come in, each with the longest time the event loop
//   was kept from its turn (a 10 ms timer's largest gap, "stall") —
//   < 100 ms: one 64 KB word from the key decoder, two 10 MB bursts of
//   random bytes through a pseudo-terminal, a 1 MB paste on one line and a
//   Check on it.
#include "mainform.h"

#include "portlink.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A 300-character exercise of 50 groups.
QString exercise() {
    const QString chars = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/?=.,");
    QString text;
    for (int i = 0; i < 300; ++i) text += i % 6 == 5 ? QChar(u' ') : chars[(i * 7) % chars.size()];
    return text;
}

// The window, shown, with an exercise that has been generated and played.
std::unique_ptr<mainForm> readyWindow() {
    auto w = std::make_unique<mainForm>();
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        std::fprintf(stderr, "bench_ui: window not shown\n");
    w->rndText = exercise();
    QApplication::processEvents();
    return w;
}

void checkMismatches(benchmark::State& state, int every) {
    const auto w = readyWindow();
    QString typed = exercise().toLower();
    for (int i = 0; i < typed.size(); i += every) typed[i] = u'#';
    w->inRichTextBox->setPlainText(typed);
    int errors = 0;
    for (auto _ : state) {
        w->btnCheck_Click();
        QApplication::processEvents();  // layout and paint of both boxes
        errors = w->txtError->text().toInt();
    }
    state.counters["errors"] = errors;
}

void BM_CheckAll300Wrong(benchmark::State& state) { checkMismatches(state, 1); }
void BM_CheckEveryOtherWrong(benchmark::State& state) { checkMismatches(state, 2); }

// Lays out the whole of a box now (Qt lays out a long text in steps from the
// event loop), then paints.
void layOutAndPaint(QTextEdit* box) {
    QTextDocument* document = box->document();
    document->documentLayout()->blockBoundingRect(document->lastBlock());
    QApplication::processEvents();
}

// `bytes` of answer in lower case, a line break after every 60 characters,
// with a few wrong characters.
QString pastedAnswer(int bytes) {
    QString pasted;
    const QString row = exercise().left(60).toLower() + u'\n';
    while (pasted.size() < bytes) pasted += row;
    for (const int at : {3, 100, 250}) pasted[at] = u'#';
    return pasted;
}

void BM_CheckAfterPaste1MB(benchmark::State& state) {
    const auto w = readyWindow();
    w->showWarning = [](const QString&, const QString&) {};
    QApplication::clipboard()->setText(pastedAnswer(1 << 20));
    for (auto _ : state) {
        state.PauseTiming();
        w->inRichTextBox->clear();
        w->inRichTextBox->paste();  // as Ctrl+V does
        layOutAndPaint(w->inRichTextBox);
        state.ResumeTiming();
        w->btnCheck_Click();
        layOutAndPaint(w->inRichTextBox);
    }
    state.counters["kept"] = w->inRichTextBox->document()->characterCount() - 1;
    state.counters["errors"] = w->txtError->text().toInt();
}

// ---- the worst that can come in ----

// The longest time between two turns of the event loop, from a timer that
// asks for one every 10 ms.
class StallProbe {
public:
    StallProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout,
                         [this] { longest_ = std::max(longest_, clock_.restart()); });
        clock_.start();
        timer_.start(10);
    }
    double longestMs() const { return static_cast<double>(longest_); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
};

// Runs the event loop as the program does (waiting for events, unlike
// QTest::qWait, which sleeps between its turns) for `ms`, or until `done`
// holds; returns whether it does.
bool runEventLoop(
    int ms, const std::function<bool()>& done = [] { return false; }) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    check.start(5);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// Peak memory of the process so far, in MB.
double peakMemoryMb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A pseudo-terminal in raw mode for the key decoder's end; the window opens
// the other end by its path.
struct Pty {
    int master = -1;
    int slave = -1;
    QString path;
    Pty() {
        char name[128] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
        termios raw{};
        ::tcgetattr(slave, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(slave, TCSANOW, &raw);
        path = QString::fromLocal8Bit(name);
    }
    ~Pty() {
        if (master >= 0) ::close(master);
        if (slave >= 0) ::close(slave);
    }
    bool write(const QByteArray& bytes) const {
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = ::write(master, bytes.constData() + done, bytes.size() - done);
            if (n <= 0) return false;
            done += n;
        }
        return true;
    }
};

// The window in transmission mode, connected to a new pseudo-terminal.
bool connectWindow(mainForm& w, const Pty& pty) {
    QTest::mouseClick(w.rbTx, Qt::LeftButton);
    w.comComboBox->lineEdit()->setText(pty.path);
    QTest::keyClick(w.comComboBox->lineEdit(), Qt::Key_Return);
    w.btnOpen->click();
    return w.serialPort->isOpen();
}

void BM_Burst64KBOneWord(benchmark::State& state) {
    const auto w = readyWindow();
    QTest::mouseClick(w->rbTx, Qt::LeftButton);
    const QString word(64 * 1024, u'E');
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w->inRichTextBox->clear();
        QTest::qWait(40);  // the batcher's interval is over: the chunk goes in at once
        state.ResumeTiming();
        StallProbe probe;
        w->serialPort_DataReceived(word);
        layOutAndPaint(w->inRichTextBox);
        runEventLoop(20);
        longest = std::max(longest, probe.longestMs());
    }
    if (w->inRichTextBox->toPlainText() != word)
        state.SkipWithError("the word did not arrive whole");
    state.counters["stall_ms"] = longest;
}

void BM_Flood10MBTwice(benchmark::State& state) {
    const auto w = readyWindow();
    int warnings = 0;
    w->showWarning = [&](const QString&, const QString&) { ++warnings; };
    Pty pty;
    if (pty.path.isEmpty() || !connectWindow(*w, pty)) {
        state.SkipWithError("no pseudo-terminal for the flood");
        return;
    }
    QByteArray flood(10 << 20, Qt::Uninitialized);
    QRandomGenerator random(1);
    random.fillRange(reinterpret_cast<quint32*>(flood.data()), flood.size() / 4);
    double longest = 0;
    for (auto _ : state) {
        StallProbe probe;
        std::atomic<bool> written{false};
        std::thread writer([&] { written = pty.write(flood) && pty.write(flood); });
        // until both are written and what the port read has been handed on
        runEventLoop(600000, [&] { return written.load(); });
        writer.join();
        runEventLoop(200);
        longest = probe.longestMs();
    }
    state.counters["stall_ms"] = longest;
    state.counters["kept"] = w->inRichTextBox->document()->characterCount() - 1;
    state.counters["warnings"] = warnings;
    state.counters["peak_MB"] = peakMemoryMb();
}

void BM_Paste1MBOneLineAndCheck(benchmark::State& state) {
    const auto w = readyWindow();
    int warnings = 0;
    w->showWarning = [&](const QString&, const QString&) { ++warnings; };
    QString line(1 << 20, u'e');
    QApplication::clipboard()->setText(line);
    double pasteStall = 0;
    double checkStall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w->inRichTextBox->clear();
        QApplication::processEvents();
        state.ResumeTiming();
        {
            StallProbe probe;
            QTimer::singleShot(15, w->inRichTextBox, &QTextEdit::paste);
            runEventLoop(100);
            pasteStall = std::max(pasteStall, probe.longestMs());
        }
        {
            StallProbe probe;
            QTimer::singleShot(15, w.get(), &mainForm::btnCheck_Click);
            runEventLoop(100);
            checkStall = std::max(checkStall, probe.longestMs());
        }
    }
    state.counters["paste_stall_ms"] = pasteStall;
    state.counters["check_stall_ms"] = checkStall;
    state.counters["kept"] = w->inRichTextBox->document()->characterCount() - 1;
}

void BM_Generate10Wpm(benchmark::State& state) {
    const auto w = readyWindow();
    w->wpmComboBox->setCurrentIndex(0);  // 10 wpm
    w->checkBoxShow->setChecked(true);
    for (auto _ : state) {
        w->btn_Gen->click();
        if (!w->btnStart->isEnabled()) state.SkipWithError("Start not enabled after Generate");
        QApplication::processEvents();
        state.PauseTiming();
        w->btnStop_Click();  // Generate usable again
        state.ResumeTiming();
    }
}

BENCHMARK(BM_CheckAll300Wrong)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckEveryOtherWrong)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckAfterPaste1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Generate10Wpm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Burst64KBOneWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Flood10MBTwice)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Paste1MBOneLineAndCheck)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    mainForm::prepareApplication();
    QTemporaryDir work;  // "deda.wav" is written here
    if (!work.isValid() || !QDir::setCurrent(work.path())) return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
