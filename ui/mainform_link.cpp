// The serial port's and the Rx/Tx modes' handlers of the window: the port
// controls (Search, the port list, Open, Close, the status line), the mode
// switch and the text the key decoder sends into the input box.
#include "mainform.h"

#include "answercheck.h"
#include "inputbox.h"
#include "keytext.h"
#include "portlink.h"
#include "resultlabel.h"
#include "wave.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <chrono>
#include <initializer_list>

namespace {

// Empties the port list, text and entries, without that counting as a pick.
void emptyPortList(QComboBox* list) {
    const QSignalBlocker quiet(list);
    list->clear();
    list->clearEditText();
}

// The entry for the name typed into the port list's field, added (the list
// keeps itself sorted) when the list lacks it; -1 for an empty field. The
// selection is left as it was.
int addTypedPort(QComboBox* list) {
    const QString name = list->lineEdit()->text();
    if (name.isEmpty()) {
        return -1;
    }
    const Qt::MatchFlags exactly = Qt::MatchFixedString | Qt::MatchCaseSensitive;
    if (const int index = list->findText(name, exactly); index >= 0) {
        return index;
    }
    const QSignalBlocker quiet(list);
    const bool nonePicked = list->currentIndex() < 0;
    list->addItem(name);
    if (nonePicked) {
        list->setCurrentIndex(-1);  // the first entry of an empty list became the current one
    }
    return list->findText(name, exactly);
}

// Empties a text box, colours of an earlier check included.
void clearBox(QTextEdit* box) { box->document()->setPlainText(QString()); }

// The status line sizes itself to its text, as it did to its first one; a
// screen reader speaks the new text.
void setStatus(QLabel* status, const QString& text) {
    status->setText(text);
    status->adjustSize();
    announce(status);
}

void setStatus(QLabel* status, const char* text) { setStatus(status, QString::fromLatin1(text)); }

void show(std::initializer_list<QWidget*> controls) {
    for (QWidget* control : controls) control->show();
}

void hide(std::initializer_list<QWidget*> controls) {
    for (QWidget* control : controls) control->hide();
}

// The steps of the reception mode, in their order.
void rxSteps(mainForm& w) {
    w.ClosePort();
    clearBox(w.inRichTextBox);
    clearBox(w.rndRichTextBox);
    w.btn_Gen->setFocus();  // moves the focus only while Generate is enabled
    w.btn_Gen->setEnabled(true);
    w.lblRx->show();
    w.checkBoxShow->setEnabled(true);
    w.checkBoxShow->show();
    w.wpmComboBox->setEnabled(true);
    w.wpmComboBox->show();
    w.hzComboBox->setEnabled(true);
    w.rndComboBox->setEnabled(true);
    show({w.btnStart, w.btnStop, w.wpmLabel, w.hzLabel, w.hzComboBox});
    hide({w.checkBoxSpace, w.lblTX});
    w.checkBoxShow->setChecked(false);
    w.btnSearch->hide();
    w.btnCheck->setEnabled(false);
    hide({w.btnOpen, w.btnClose});
    w.btnStop->setEnabled(false);
    w.btnStart->setEnabled(false);
    hide({w.comComboBox, w.lblPort, w.lblComMessage});
}

// The steps of the transmission mode, in their order.
void txSteps(mainForm& w) {
    {
        WaveBld::Wave wave;
        wave.StopWave();
    }
    clearBox(w.inRichTextBox);
    clearBox(w.rndRichTextBox);
    w.lblRx->hide();
    w.checkBoxShow->hide();
    w.checkBoxShow->setChecked(true);  // Generate shows the exercise in clear
    hide({w.btnStart, w.btnStop, w.wpmLabel, w.hzLabel, w.wpmComboBox, w.hzComboBox});
    w.checkBoxSpace->show();
    w.checkBoxSpace->setChecked(true);
    w.lblTX->show();
    w.btn_Gen->setEnabled(true);
    w.btnCheck->setEnabled(true);
    show({w.btnSearch, w.btnOpen, w.btnClose, w.comComboBox, w.rndComboBox, w.lblPort,
          w.lblComMessage});
    w.inRichTextBox->setFocus();
}

// A change of mode runs the steps of the mode being left, then those of the
// mode being entered. Qt reports the change as two toggles, one per button,
// in an order of its own choosing: the first report runs both sets of steps
// from the buttons' new state, the second finds the layout up to date.
// Clicking the selected button toggles nothing, so nothing runs.
void changeMode(mainForm& w, bool& txLayout) {
    const bool tx = w.rbTx->isChecked();
    if (tx == txLayout) {
        return;
    }
    txLayout = tx;
    if (tx) {
        rxSteps(w);
        txSteps(w);
    } else {
        txSteps(w);
        rxSteps(w);
    }
}

}  // namespace

// The serial port module, loaded at the first Search or Open; when it cannot
// be loaded the user hears why (and the status line stays empty).
Serial::PortModule* mainForm::portModule() {
    QString failure;
    Serial::PortModule* module = Serial::portModule(&failure);
    if (!module) {
        showWarning(QStringLiteral("CW Morvik Trainer"),
                    QStringLiteral("The serial port module could not be loaded, so no port can "
                                   "be opened:\n\n%1\n\nReinstalling the program should mend it.")
                        .arg(failure));
    }
    return module;
}

void mainForm::btnSearch_Click() {
    emptyPortList(comComboBox);
    setStatus(lblComMessage, QString());
    Serial::PortModule* module = portModule();
    if (!module) return;
    {
        // Adding to an empty list would pick its first entry; the list shows
        // the names with none picked (it keeps them sorted itself).
        const QSignalBlocker quiet(comComboBox);
        comComboBox->addItems(module->availablePortNames());
        comComboBox->setCurrentIndex(-1);
        comComboBox->clearEditText();
    }
    setStatus(lblComMessage, "select...");
    btnClose->setEnabled(false);
    comComboBox->setFocus();
}

// An entry of the port list was picked: chosen from the list, or typed into
// its field and confirmed with Enter (which adds it to the list).
void mainForm::comComboBox_SelectedIndexChanged(int index) {
    if (index < 0) {
        return;  // the list lost its selection: not a pick
    }
    setStatus(lblComMessage, "is ready.");
    btnOpen->setEnabled(true);
    btnOpen->setFocus();
}

void mainForm::btnOpen_Click() {
    btnOpen->setEnabled(false);
    const QString name = comComboBox->currentText();  // the text as shown, typed or picked
    if (name.isEmpty()) {
        btnClose->setEnabled(false);
        setStatus(lblComMessage, "search...");
    } else if (serialPort || makeSerialPort()) {
        Serial::OpenFailure failure = Serial::OpenFailure::None;
        if (!serialPort->isOpen()) {
            failure = serialPort->open(name);
            if (failure == Serial::OpenFailure::None) {
                setStatus(lblComMessage, "is connected.");
                btnClose->setEnabled(true);
                btnSearch->setEnabled(false);
            }
        }
        if (failure == Serial::OpenFailure::None) {
            setStatus(lblComMessage, "is connected.");  // also when it was open already
        } else {
            setStatus(lblComMessage, Serial::openFailureText(failure));
            if (failure == Serial::OpenFailure::InvalidState) {
                emptyPortList(comComboBox);  // the user must search again
            }
        }
    }
    btnClose->setFocus();  // takes the focus only while enabled; the input box has it at the end
    inRichTextBox->setFocus();
}

void mainForm::btnClose_Click_1() { ClosePort(); }

void mainForm::ClosePort() {
    btnClose->setEnabled(false);
    btnSearch->setEnabled(true);
    emptyPortList(comComboBox);
    rxBatcher->flush();  // what was read before the close is shown
    if (serialPort) serialPort->close();
    setStatus(lblComMessage, "is closed.");
}

void mainForm::rbRx_CheckedChanged(bool) { changeMode(*this, txLayout); }

void mainForm::rbTx_CheckedChanged(bool) { changeMode(*this, txLayout); }

// One chunk from the decoder, on the UI thread (Qt reads the port there), so
// chunks are handled one at a time and in order, and closing the port never
// waits for one.
void mainForm::serialPort_DataReceived(const QString& chunk) {
    rxData = chunk;
    if (!KeyText::keepChunk(rxData.toStdString(), checkBoxSpace->isChecked())) {
        return;  // a lone space with "Auto space" off
    }
    SetTextCallback();
}

namespace {

InputBox* inputBox(const mainForm& w) { return static_cast<InputBox*>(w.inRichTextBox); }

// Appends received text at the end of the input box, wherever the caret
// is, and leaves the caret after it. The text comes plain, without the
// colour of a mark that Check may have left at the end. What does not fit
// into the box is left out.
void appendAtEnd(InputBox* box, const QString& text) {
    const bool fits = text.size() <= box->room();
    QTextCursor end(box->document());
    end.movePosition(QTextCursor::End);
    end.insertText(fits ? text : leftWhole(text, box->room()), QTextCharFormat());
    box->setTextCursor(end);
    if (!fits) box->leftOut();
}

}  // namespace

// Appends rxData at the end of the input box. It goes in at once, unless
// chunks come faster than keying can make them (a burst): then it goes in
// with the chunks that follow it, a moment later (see Serial::ChunkBatcher).
// Text that would not fit into the input box (with what waits) is left out
// here, so nothing piles up while a flood goes on.
void mainForm::SetTextCallback() {
    const qsizetype room = inputBox(*this)->room() - rxBatcher->pendingLength();
    if (rxData.size() <= room) {
        rxBatcher->add(rxData);
        return;
    }
    if (room > 0) rxBatcher->add(leftWhole(rxData, room));
    inputBox(*this)->leftOut();
}

namespace {

// Received text waits at most this long while a burst comes in; a keyed
// character (68 ms at 70 words per minute at the fastest) never waits.
constexpr std::chrono::milliseconds kBurstInterval{25};

}  // namespace

void mainForm::wireLinkHandlers() {
    // Enter in the port list's field picks the name typed there.
    connect(comComboBox->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        const int index = addTypedPort(comComboBox);
        if (index < 0) {
            return;
        }
        if (index == comComboBox->currentIndex()) {
            // Enter again on the picked name picks it again
            comComboBox_SelectedIndexChanged(index);
        } else {
            comComboBox->setCurrentIndex(index);
        }
    });
    // the reception path's batcher lives and goes with the port
    rxBatcher = new Serial::ChunkBatcher(kBurstInterval, components);
    connect(rxBatcher, &Serial::ChunkBatcher::ready, this,
            [this](const QString& text) { appendAtEnd(inputBox(*this), text); });
    // The first time the input box leaves text out, the window says so, once
    // the handler that left it out has returned (a message box waits for the
    // user; the port is read meanwhile, and what arrives is left out too).
    inputBox(*this)->onFull = [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                showWarning(QStringLiteral("CW Morvik Trainer"),
                            QStringLiteral("The input box holds at most %L1 characters.\n"
                                           "What came after that, pasted or received, "
                                           "was left out.\n\nCheck compares the first %2.")
                                .arg(InputBox::kMaxCharacters)
                                .arg(AnswerCheck::kComparedLength));
            },
            Qt::QueuedConnection);
    };
    connect(btnSearch, &QPushButton::clicked, this, &mainForm::btnSearch_Click);
    connect(comComboBox, &QComboBox::currentIndexChanged, this,
            &mainForm::comComboBox_SelectedIndexChanged);
    connect(btnOpen, &QPushButton::clicked, this, &mainForm::btnOpen_Click);
    connect(btnClose, &QPushButton::clicked, this, &mainForm::btnClose_Click_1);
    connect(rbRx, &QRadioButton::toggled, this, &mainForm::rbRx_CheckedChanged);
    connect(rbTx, &QRadioButton::toggled, this, &mainForm::rbTx_CheckedChanged);
}

// The window's serial port, made at the first Open; false (the user told
// why) when the module cannot be loaded.
bool mainForm::makeSerialPort() {
    Serial::PortModule* module = portModule();
    if (!module) return false;
    Serial::PortHandlers handlers;
    handlers.received = [this](const QString& chunk) { serialPort_DataReceived(chunk); };
    // The decoder went away and the port closed: the window shows it closed,
    // and a new Search can find the decoder again.
    handlers.lost = [this] { ClosePort(); };
    serialPort = module->createPort(components, std::move(handlers));
    return true;
}
