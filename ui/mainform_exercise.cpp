// The reception drill: the selectors, Generate, Start, Stop and Check.
#include "mainform.h"

#include "answercheck.h"
#include "colors.h"
#include "portlink.h"
#include "resultlabel.h"
#include "rndtext.h"
#include "selectors.h"
#include "sound.h"
#include "wave.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

namespace {

// A QString's text as the core's UTF-16 view (same code units, no copy).
std::u16string_view utf16(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

// What the control text box shows in place of a hidden exercise: fifty
// groups of five asterisks, laid out like the exercise's groups.
QString hidePattern() { return QStringLiteral("***** ").repeated(RandomText::kTextLength / 6); }

// Replaces a text box's whole text and colours the given characters of it,
// in one edit: the box lays the text out once, whatever its length. The new
// text starts without the colours of earlier marks (the widget's own
// setPlainText would carry the caret's colour into it), and like
// setPlainText the edit leaves no undo step.
void setBoxText(QTextEdit* box, const QString& text,
                const std::vector<AnswerCheck::Span>& marks = {}, QRgb colour = Colors::None) {
    QTextDocument* document = box->document();
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    cursor.setBlockCharFormat(QTextCharFormat());
    cursor.insertText(text, QTextCharFormat());
    if (!marks.empty()) {
        QTextCharFormat mark;
        mark.setForeground(QColor::fromRgba(colour));
        // neighbouring characters are coloured as one range
        for (std::size_t i = 0; i < marks.size();) {
            const std::ptrdiff_t start = marks[i].start;
            std::ptrdiff_t end = start + marks[i].length;
            for (++i; i < marks.size() && marks[i].start == end; ++i) end += marks[i].length;
            cursor.setPosition(static_cast<int>(start));
            cursor.setPosition(static_cast<int>(end), QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(mark);
        }
    }
    cursor.endEditBlock();
    document->setUndoRedoEnabled(undo);
}

QString waveFolder() { return QDir::toNativeSeparators(QDir::currentPath()); }

void setErrorCounter(QLabel* counter, const QString& text, QRgb colour) {
    QPalette palette = counter->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(colour));
    counter->setPalette(palette);
    counter->setText(text);
    counter->adjustSize();  // the counter sizes itself to its text
    counter->setAccessibleName(QStringLiteral("Errors: ") + text);  // read with its count
}

}  // namespace

void mainForm::wpmComboBox_SelectedIndexChanged(int index) {
    if (const auto speed = Selectors::at(Selectors::kSpeeds, index)) point_ms = speed->pointMs;
}

void mainForm::hzComboBox_SelectedIndexChanged(int index) {
    if (const auto pitch = Selectors::at(Selectors::kPitches, index)) frequency = pitch->frequency;
}

void mainForm::rndComboBox_SelectedIndexChanged(int index) {
    if (Selectors::at(Selectors::kKinds, index)) rndGen = index;
}

void mainForm::btn_Gen_Click() {
    // the controls Generate disables, and their states before, for a Generate
    // that cannot write its file
    const std::array<QWidget*, 7> locked{btn_Gen,     btnStop,    btnCheck,   checkBoxShow,
                                         wpmComboBox, hzComboBox, rndComboBox};
    std::array<bool, 7> wasEnabled{};
    for (std::size_t i = 0; i < locked.size(); ++i) wasEnabled[i] = locked[i]->isEnabled();

    for (QWidget* control : locked) control->setEnabled(false);
    const bool transmission = rbTx->isChecked();
    if (transmission) {
        btn_Gen->setEnabled(true);
        rndComboBox->setEnabled(true);
        btnCheck->setEnabled(true);
        inRichTextBox->setFocus();
    }

    // The new exercise and its sound. The boxes are cleared only once they
    // exist, so a Generate that fails leaves the previous exercise, its file
    // and the typed text as they were (nothing is drawn in between).
    RandomText::RndText generator;
    generator.point_ms = point_ms;
    generator.frequency = frequency;
    std::string failure;
    if (!generator.RText(rndGen, &failure)) {
        const QString reason = QString::fromStdString(failure);
        for (std::size_t i = 0; i < locked.size(); ++i) locked[i]->setEnabled(wasEnabled[i]);
        if (!transmission) btn_Gen->setFocus();
        QString text =
            QStringLiteral("The exercise sound could not be saved as \"%1\" in the folder\n%2")
                .arg(QString::fromLatin1(WaveBld::kWaveFileName), waveFolder());
        if (!reason.isEmpty()) text += QStringLiteral("\n\n") + reason;
        text += QStringLiteral("\n\nThe previous exercise is kept.");
        showWarning(QStringLiteral("CW Morvik Trainer"), text);
        return;
    }

    // text the key decoder sent before Generate goes with the old answer
    if (rxBatcher != nullptr) rxBatcher->flush();
    setBoxText(inRichTextBox, QString());
    // the exercise text, each byte the character of that code
    setBoxText(rndRichTextBox, QString::fromLatin1(generator.text, RandomText::kTextLength));
    rndText = rndRichTextBox->toPlainText();
    waveStamp = stampOf(WaveBld::kWaveFileName);
    wavePointMs = generator.point_ms;
    waveFrequency = generator.frequency;
    if (!checkBoxShow->isChecked()) setBoxText(rndRichTextBox, hidePattern());
    setErrorCounter(txtError, QStringLiteral("0"), Colors::Black);
    btnStart->setEnabled(true);
    // in transmission mode Start is hidden and the focus stays in the input box
    if (btnStart->isVisibleTo(this)) btnStart->setFocus();
}

// The identity of a file: device and inode, size and modification time.
std::optional<mainForm::FileStamp> mainForm::stampOf(const char* path) {
    struct stat st {};
    if (::stat(path, &st) != 0) return std::nullopt;
    return FileStamp{
        static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
        static_cast<std::int64_t>(st.st_size),
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// Whether "deda.wav" holds this window's exercise, made again from rndText
// (at the speed and pitch of its Generate) when another program replaced or
// removed it. The user hears of that once; a recording that cannot be made
// again is reported, and nothing is to be played.
bool mainForm::ownRecordingReady() {
    if (!rndText || (waveStamp && stampOf(WaveBld::kWaveFileName) == waveStamp)) return true;
    const QByteArray text = rndText->toLatin1();
    std::string failure;
    if (!SoundBld::Sound().SoundGen(text.constData(), static_cast<std::int32_t>(text.size()),
                                    wavePointMs, waveFrequency, &failure)) {
        showWarning(QStringLiteral("CW Morvik Trainer"),
                    QStringLiteral("\"%1\" in the folder\n%2\nis no longer the recording of this "
                                   "exercise, and it could not be made again:\n\n%3\n\n"
                                   "Nothing is played.")
                        .arg(QString::fromLatin1(WaveBld::kWaveFileName), waveFolder(),
                             QString::fromStdString(failure)));
        return false;
    }
    waveStamp = stampOf(WaveBld::kWaveFileName);
    if (!toldWaveReplaced) {
        toldWaveReplaced = true;
        showWarning(
            QStringLiteral("CW Morvik Trainer"),
            QStringLiteral("\"%1\" in the folder\n%2\nwas replaced or removed by another "
                           "program, such as a second trainer started in the same folder.\n\n"
                           "It has been made again from this window's exercise, and it is "
                           "made again whenever that happens.")
                .arg(QString::fromLatin1(WaveBld::kWaveFileName), waveFolder()));
    }
    return true;
}

// Whether the player can play; the first call loads it. When it cannot be
// loaded the user hears why, and the window stays as it was.
bool mainForm::playerReady() {
    // the player's libraries, if still loading beside the window, first: the
    // player names the program for the sound server through the environment,
    // which a library starting up on the other thread may be reading
    if (iconDecoding.valid()) iconDecoding.wait();
    std::string failure;
    if (WaveBld::Wave::PlayerReady(&failure)) return true;
    showWarning(QStringLiteral("CW Morvik Trainer"),
                QStringLiteral("The sound player could not be loaded, so nothing can be "
                               "played:\n\n%1\n\nReinstalling the program should mend it.")
                    .arg(QString::fromStdString(failure)));
    return false;
}

void mainForm::btnStart_Click() {
    if (!playerReady() || !ownRecordingReady()) return;  // the window stays as it was
    inRichTextBox->setFocus();
    for (QWidget* control : {static_cast<QWidget*>(wpmComboBox), static_cast<QWidget*>(hzComboBox),
                             static_cast<QWidget*>(btnCheck), static_cast<QWidget*>(checkBoxShow),
                             static_cast<QWidget*>(btn_Gen), static_cast<QWidget*>(btnStart)}) {
        control->setEnabled(false);
    }
    btnStop->setEnabled(true);
    setErrorCounter(txtError, QStringLiteral("0"), Colors::Black);
    WaveBld::Wave().PlayWave();
}

void mainForm::btnStop_Click() {
    for (QWidget* control : {static_cast<QWidget*>(checkBoxShow),
                             static_cast<QWidget*>(wpmComboBox), static_cast<QWidget*>(hzComboBox),
                             static_cast<QWidget*>(rndComboBox), static_cast<QWidget*>(btn_Gen),
                             static_cast<QWidget*>(btnCheck), static_cast<QWidget*>(btnStart)}) {
        control->setEnabled(true);
    }
    btnStop->setEnabled(false);
    WaveBld::Wave().StopWave();
}

void mainForm::btnCheck_Click() {
    btnStop->setEnabled(false);
    // text the key decoder sent before the click is part of the answer
    if (rxBatcher != nullptr) rxBatcher->flush();
    const QString typed = inRichTextBox->toPlainText();
    // The exercise in full, without earlier marks. Before the first exercise
    // there is nothing to compare with: nothing is marked.
    const QString exercise = rndText.value_or(QString());
    const AnswerCheck::Result result = AnswerCheck::compare(utf16(typed), utf16(exercise));

    std::vector<AnswerCheck::Span> typedMarks;
    std::vector<AnswerCheck::Span> exerciseMarks;
    typedMarks.reserve(result.mismatches.size());
    exerciseMarks.reserve(result.mismatches.size());
    for (const AnswerCheck::Mismatch& mismatch : result.mismatches) {
        typedMarks.push_back(mismatch.typed);
        exerciseMarks.push_back(mismatch.exercise);
    }
    // each box gets its text and its marks in one edit
    setBoxText(rndRichTextBox, exercise, exerciseMarks, Colors::Lime);
    setBoxText(inRichTextBox, QString::fromStdU16String(result.normalised), typedMarks,
               Colors::Red);
    setErrorCounter(txtError, QString::number(result.mismatches.size()), Colors::Red);
    announce(txtError);  // "Errors: N", spoken wherever the focus is

    QTextCursor caret(inRichTextBox->document());
    caret.setPosition(static_cast<int>(result.caret));
    inRichTextBox->setTextCursor(caret);
}
