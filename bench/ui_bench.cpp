// bench_ui: the reception drill in the real window (offscreen unless a
// platform is set), each figure including the repaint that follows:
//   Check with 300 mismatches (all positions wrong, or every other one, so
//   that each mark is a range of its own) — well inside one frame, < 16 ms;
//   Check after pasting 1 MB of text — < 200 ms;
//   Generate at 10 wpm, from the click to an enabled Start.
#include "mainform.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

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

void BM_CheckAfterPaste1MB(benchmark::State& state) {
    const auto w = readyWindow();
    // 1 MiB of answer in lower case, a line break after every 60 characters
    QString pasted;
    const QString row = exercise().left(60).toLower() + u'\n';
    while (pasted.size() < (1 << 20)) pasted += row;
    for (const int at : {3, 100, 250}) pasted[at] = u'#';  // a few marks in each box
    for (auto _ : state) {
        state.PauseTiming();
        w->inRichTextBox->setPlainText(pasted);
        QApplication::processEvents();
        state.ResumeTiming();
        w->btnCheck_Click();
        QApplication::processEvents();
    }
    state.counters["chars"] = static_cast<double>(pasted.size());
    state.counters["errors"] = w->txtError->text().toInt();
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
