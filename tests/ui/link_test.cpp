// The window's serial port controls, its Rx/Tx modes and what the key
// decoder sends, driven through the real window with pseudo-terminals in
// place of the decoder's port. The machine's own ports are listed but never
// opened.
#include "mainform.h"

#include "inputbox.h"
#include "keyport.h"
#include "ptypair.h"
#include "testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <memory>
#include <thread>

// Failure messages show texts as text.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

class Link : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<mainForm>();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get())) << "the window never became active";
    }

    void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    void enterTx() { click(window->rbTx); }
    void enterRx() { click(window->rbRx); }

    // Types `name` into the port list's field and confirms it with Enter.
    void typeIntoPortList(const QString& name) {
        QLineEdit* field = window->comComboBox->lineEdit();
        field->selectAll();
        QTest::keyClicks(field, name);
        QTest::keyClick(field, Qt::Key_Return);
    }
    // Types `name`, confirms it and clicks Open.
    void openTyped(const QString& name) {
        typeIntoPortList(name);
        click(window->btnOpen);
    }
    QString status() const { return window->lblComMessage->text(); }
    QString input() const { return window->inRichTextBox->toPlainText(); }
    QStringList portList() const {
        QStringList items;
        for (int i = 0; i < window->comComboBox->count(); ++i)
            items << window->comComboBox->itemText(i);
        return items;
    }
    bool waitForInput(const QString& expected) {
        return QTest::qWaitFor([&] { return input() == expected; }, 20000);
    }
    QWidget* focused() const { return QApplication::focusWidget(); }

    ScopedWorkDir workDir;  // Generate writes "deda.wav" here
    std::unique_ptr<mainForm> window;
};

// ---- the mode switch ----

// One control's state in words: shown/hidden, enabled/disabled, checked/unchecked.
void expectState(QWidget* control, const char* name, const QString& words, const char* when) {
    const std::string where = std::string(name) + " " + when;
    for (const QString& word : words.split(' ')) {
        auto* button = qobject_cast<QAbstractButton*>(control);
        if (word == "shown" || word == "hidden") {
            EXPECT_EQ(control->isHidden(), word == "hidden") << where;
        } else if (word == "enabled" || word == "disabled") {
            EXPECT_EQ(control->isEnabled(), word == "enabled") << where;
        } else if (button && (word == "checked" || word == "unchecked")) {
            EXPECT_EQ(button->isChecked(), word == "checked") << where;
        } else {
            ADD_FAILURE() << "unknown state \"" << word.toStdString() << "\" for " << where;
        }
    }
}

TEST_F(Link, ModeChangesGiveTheStatesOfTheModeTable) {
    const struct {
        const char* control;
        const char* atStart;
        const char* afterTx;
        const char* afterRx;
    } table[] = {
        {"lblRx", "shown", "hidden", "shown"},
        {"lblTX", "hidden", "shown", "hidden"},
        {"checkBoxShow", "shown enabled unchecked", "hidden enabled checked",
         "shown enabled unchecked"},
        {"checkBoxSpace", "hidden checked", "shown checked", "hidden checked"},
        {"wpmLabel", "shown", "hidden", "shown"},
        {"hzLabel", "shown", "hidden", "shown"},
        {"wpmComboBox", "shown enabled", "hidden enabled", "shown enabled"},
        {"hzComboBox", "shown enabled", "hidden enabled", "shown enabled"},
        {"rndComboBox", "shown enabled", "shown enabled", "shown enabled"},
        {"btn_Gen", "shown enabled", "shown enabled", "shown enabled"},
        {"btnStart", "shown disabled", "hidden disabled", "shown disabled"},
        {"btnStop", "shown disabled", "hidden disabled", "shown disabled"},
        {"btnCheck", "shown disabled", "shown enabled", "shown disabled"},
        {"btnSearch", "hidden enabled", "shown enabled", "hidden enabled"},
        {"btnOpen", "hidden disabled", "shown disabled", "hidden disabled"},
        {"btnClose", "hidden disabled", "shown disabled", "hidden disabled"},
        {"comComboBox", "hidden", "shown", "hidden"},
        {"lblPort", "hidden", "shown", "hidden"},
        {"lblComMessage", "hidden", "shown", "hidden"},
    };
    auto expectColumn = [&](int column, const char* when) {
        for (const auto& row : table) {
            auto* control = window->findChild<QWidget*>(QString::fromLatin1(row.control));
            ASSERT_NE(control, nullptr) << row.control;
            const char* words[] = {row.atStart, row.afterTx, row.afterRx};
            expectState(control, row.control, QString::fromLatin1(words[column]), when);
        }
        EXPECT_EQ(window->comComboBox->count(), 0) << when;
        EXPECT_TRUE(window->comComboBox->currentText().isEmpty()) << when;
    };

    expectColumn(0, "at start");
    EXPECT_EQ(status(), "click search...");
    EXPECT_EQ(focused(), window->btn_Gen);

    for (int round = 0; round < 2; ++round) {
        QTest::keyClicks(window->inRichTextBox, "typed");
        enterTx();
        ASSERT_TRUE(window->rbTx->isChecked());
        expectColumn(1, "after entering Tx");
        EXPECT_EQ(status(), "is closed.");  // the Rx steps ran first
        EXPECT_EQ(focused(), window->inRichTextBox);
        EXPECT_TRUE(input().isEmpty());
        EXPECT_TRUE(window->rndRichTextBox->toPlainText().isEmpty());

        QTest::keyClicks(window->inRichTextBox, "typed");
        window->checkBoxSpace->setChecked(false);
        enterRx();
        ASSERT_TRUE(window->rbRx->isChecked());
        expectColumn(2, "after entering Rx");
        EXPECT_EQ(status(), "is closed.");
        EXPECT_EQ(focused(), window->btn_Gen);
        EXPECT_TRUE(input().isEmpty());
    }
}

TEST_F(Link, ClickingTheSelectedModeDoesNothing) {
    enterTx();
    QTest::keyClicks(window->inRichTextBox, "CQ");
    window->checkBoxSpace->setChecked(false);
    window->lblComMessage->setText("marker");
    enterTx();
    EXPECT_EQ(input(), "CQ");
    EXPECT_FALSE(window->checkBoxSpace->isChecked());
    EXPECT_EQ(status(), "marker");

    enterRx();
    QTest::keyClicks(window->inRichTextBox, "AB");
    window->lblComMessage->setText("marker");
    enterRx();
    EXPECT_EQ(input(), "AB");
    EXPECT_EQ(status(), "marker");
}

// Qt happens to report the button being cleared first; the steps come out
// the same if the newly selected one is reported first.
TEST_F(Link, TheStepsRunInTheirOrderWhicheverButtonIsReportedFirst) {
    window->rndRichTextBox->setPlainText("exercise");
    {
        const QSignalBlocker rx(window->rbRx);
        const QSignalBlocker tx(window->rbTx);
        window->rbTx->setChecked(true);
    }
    window->rbTx_CheckedChanged(true);
    window->rbRx_CheckedChanged(false);
    EXPECT_FALSE(window->lblTX->isHidden());
    EXPECT_TRUE(window->lblRx->isHidden());
    EXPECT_TRUE(window->checkBoxShow->isChecked());  // the Tx steps ran last
    EXPECT_TRUE(window->btnCheck->isEnabled());
    EXPECT_EQ(status(), "is closed.");
    EXPECT_EQ(focused(), window->inRichTextBox);
    EXPECT_TRUE(window->rndRichTextBox->toPlainText().isEmpty());

    {
        const QSignalBlocker rx(window->rbRx);
        const QSignalBlocker tx(window->rbTx);
        window->rbRx->setChecked(true);
    }
    window->rbRx_CheckedChanged(true);
    window->rbTx_CheckedChanged(false);
    EXPECT_TRUE(window->lblTX->isHidden());
    EXPECT_FALSE(window->checkBoxShow->isChecked());  // the Rx steps ran last
    EXPECT_FALSE(window->btnCheck->isEnabled());
    EXPECT_TRUE(window->btnSearch->isHidden());
    EXPECT_EQ(focused(), window->btn_Gen);
}

TEST_F(Link, OpenKeepsItsEnabledStateAcrossModeChanges) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.error().toStdString();
    enterTx();
    typeIntoPortList(pty.path());
    ASSERT_TRUE(window->btnOpen->isEnabled());
    enterRx();
    EXPECT_TRUE(window->btnOpen->isEnabled());
    enterTx();
    EXPECT_TRUE(window->btnOpen->isEnabled());
    EXPECT_EQ(window->comComboBox->count(), 0);
}

// ---- the port controls ----

TEST_F(Link, SearchListsThePortsPresentSortedWithNoneChosen) {
    enterTx();
    window->lblComMessage->setText("marker");
    click(window->btnSearch);
    QStringList present = Serial::KeyPort::availablePortNames();
    std::sort(present.begin(), present.end());
    EXPECT_EQ(portList(), present);
    EXPECT_EQ(window->comComboBox->currentIndex(), -1);
    EXPECT_TRUE(window->comComboBox->currentText().isEmpty());
    EXPECT_EQ(status(), "select...");  // not "is ready.": filling the list is no pick
    EXPECT_FALSE(window->btnOpen->isEnabled());
    EXPECT_FALSE(window->btnClose->isEnabled());
    EXPECT_TRUE(window->btnSearch->isEnabled());
    EXPECT_EQ(focused(), window->comComboBox);
    // a second Search lists them once
    click(window->btnSearch);
    EXPECT_EQ(portList(), present);
}

TEST_F(Link, ATypedPathConfirmedWithEnterIsAPickAndOpens) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.error().toStdString();
    enterTx();
    click(window->btnSearch);
    QStringList expected = portList() << pty.path();
    std::sort(expected.begin(), expected.end());

    typeIntoPortList(pty.path());
    EXPECT_EQ(portList(), expected);
    EXPECT_EQ(window->comComboBox->currentText(), pty.path());
    EXPECT_EQ(window->comComboBox->itemText(window->comComboBox->currentIndex()), pty.path());
    EXPECT_EQ(status(), "is ready.");
    EXPECT_TRUE(window->btnOpen->isEnabled());
    EXPECT_EQ(focused(), window->btnOpen);

    click(window->btnOpen);
    EXPECT_EQ(status(), "is connected.");
    EXPECT_TRUE(window->serialPort->isOpen());
    EXPECT_FALSE(window->btnOpen->isEnabled());
    EXPECT_TRUE(window->btnClose->isEnabled());
    EXPECT_FALSE(window->btnSearch->isEnabled());
    EXPECT_EQ(portList(), expected);
    EXPECT_EQ(focused(), window->inRichTextBox);

    ASSERT_TRUE(pty.send("CQ"));
    EXPECT_TRUE(waitForInput("CQ")) << input().toStdString();
}

// The list sorts itself; the typed name is the one picked, wherever it lands.
TEST_F(Link, EnterPicksTheTypedNameWhateverTheOrderOfTheList) {
    enterTx();
    {
        const QSignalBlocker quiet(window->comComboBox);
        window->comComboBox->addItems({"ttyS0", "ttyS1"});
        window->comComboBox->setCurrentIndex(-1);
    }
    for (const QString typed : {"ttymxc0", "/dev/pts/9", "ttyS1"}) {
        window->btnOpen->setEnabled(false);
        window->lblComMessage->clear();
        typeIntoPortList(typed);
        EXPECT_EQ(window->comComboBox->currentText(), typed);
        EXPECT_EQ(window->comComboBox->itemText(window->comComboBox->currentIndex()), typed);
        EXPECT_EQ(status(), "is ready.") << typed.toStdString();
        EXPECT_TRUE(window->btnOpen->isEnabled()) << typed.toStdString();
    }
    EXPECT_EQ(window->comComboBox->count(), 4);  // a listed name is not added twice

    // Enter again on the name already picked picks it again (to retry an Open)
    window->btnOpen->setEnabled(false);
    typeIntoPortList("ttyS1");
    EXPECT_TRUE(window->btnOpen->isEnabled());
    // an empty field is no pick
    window->btnOpen->setEnabled(false);
    window->comComboBox->lineEdit()->clear();
    QTest::keyClick(window->comComboBox->lineEdit(), Qt::Key_Return);
    EXPECT_FALSE(window->btnOpen->isEnabled());
}

TEST_F(Link, OpenWithAnEmptyListTextAsksForASearch) {
    enterTx();
    window->btnOpen->setEnabled(true);  // as left by an earlier pick
    click(window->btnOpen);
    EXPECT_EQ(status(), "search...");
    EXPECT_FALSE(window->btnOpen->isEnabled());
    EXPECT_FALSE(window->btnClose->isEnabled());
    EXPECT_EQ(window->serialPort, nullptr) << "no port was made for an empty name";
    EXPECT_EQ(focused(), window->inRichTextBox);
}

TEST_F(Link, FailedOpensShowTheirKindAndLeaveThePortClosed) {
    PtyPair held;
    ASSERT_TRUE(held.ok()) << held.error().toStdString();
    Serial::KeyPort holder;  // holds the port as another program would
    ASSERT_EQ(holder.open(held.path()), Serial::OpenFailure::None);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath("not-a-port"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    const struct {
        QString name;
        const char* status;
        bool listEmptied;
    } cases[] = {
        {held.path(), "Access is denied.", false},
        {file.fileName(), "Invalid name.", false},
        {dir.filePath("no-such-port"), "an invalid state.", true},
    };
    enterTx();
    for (const auto& c : cases) {
        typeIntoPortList(c.name);
        const QStringList before = portList();
        ASSERT_TRUE(window->btnOpen->isEnabled());
        click(window->btnOpen);
        const std::string name = c.name.toStdString();
        EXPECT_EQ(status(), c.status) << name;
        EXPECT_GE(window->lblComMessage->width(), window->lblComMessage->sizeHint().width())
            << name << ": the status is cut off";
        EXPECT_FALSE(window->serialPort->isOpen()) << name;
        EXPECT_FALSE(window->btnOpen->isEnabled()) << name;
        EXPECT_TRUE(window->btnSearch->isEnabled()) << name;  // kept
        EXPECT_FALSE(window->btnClose->isEnabled()) << name;  // kept
        EXPECT_EQ(focused(), window->inRichTextBox) << name;
        if (c.listEmptied) {
            EXPECT_EQ(window->comComboBox->count(), 0) << name;
            EXPECT_TRUE(window->comComboBox->currentText().isEmpty()) << name;
            EXPECT_EQ(status(), c.status) << name << ": emptying the list ran pick steps";
        } else {
            EXPECT_EQ(portList(), before) << name;
            EXPECT_EQ(window->comComboBox->currentText(), c.name) << name;
        }
    }
}

TEST_F(Link, OpenWhileConnectedKeepsTheConnection) {
    PtyPair first;
    PtyPair second;
    ASSERT_TRUE(first.ok() && second.ok());
    enterTx();
    openTyped(first.path());
    ASSERT_EQ(status(), "is connected.");

    typeIntoPortList(second.path());  // a pick while connected
    EXPECT_EQ(status(), "is ready.");
    EXPECT_TRUE(window->btnOpen->isEnabled());
    click(window->btnOpen);
    EXPECT_EQ(status(), "is connected.");
    EXPECT_FALSE(window->btnOpen->isEnabled());
    EXPECT_TRUE(window->btnClose->isEnabled());
    EXPECT_FALSE(window->btnSearch->isEnabled());
    ASSERT_TRUE(first.send("1"));
    ASSERT_TRUE(second.send("2"));
    EXPECT_TRUE(waitForInput("1")) << input().toStdString();
    QTest::qWait(50);
    EXPECT_EQ(input(), "1");
}

TEST_F(Link, OpenWithAnEmptiedTextWhileConnectedLeavesThePortOpenUntilTheModeChanges) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    enterTx();
    openTyped(pty.path());
    ASSERT_TRUE(window->serialPort->isOpen());
    window->comComboBox->clearEditText();
    window->btnOpen->setEnabled(true);
    click(window->btnOpen);
    EXPECT_EQ(status(), "search...");
    EXPECT_FALSE(window->btnClose->isEnabled());
    EXPECT_FALSE(window->btnOpen->isEnabled());
    EXPECT_TRUE(window->serialPort->isOpen());

    enterRx();  // entering Rx closes the port; nothing arrives in Rx
    EXPECT_FALSE(window->serialPort->isOpen());
    EXPECT_EQ(status(), "is closed.");
    ASSERT_TRUE(pty.send("LOST"));
    QTest::qWait(100);
    EXPECT_TRUE(input().isEmpty());
}

TEST_F(Link, CloseEmptiesTheListAndANewConnectionNeedsSearchAndPick) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    enterTx();
    openTyped(pty.path());
    ASSERT_TRUE(window->serialPort->isOpen());
    click(window->btnClose);
    EXPECT_FALSE(window->serialPort->isOpen());
    EXPECT_EQ(status(), "is closed.");
    EXPECT_EQ(window->comComboBox->count(), 0);
    EXPECT_TRUE(window->comComboBox->currentText().isEmpty());
    EXPECT_TRUE(window->btnSearch->isEnabled());
    EXPECT_FALSE(window->btnClose->isEnabled());
    EXPECT_FALSE(window->btnOpen->isEnabled());

    // and the port is free again
    openTyped(pty.path());
    EXPECT_EQ(status(), "is connected.");
}

TEST_F(Link, EnteringTxClosesAnOpenPortToo) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    enterTx();
    openTyped(pty.path());
    ASSERT_TRUE(window->serialPort->isOpen());
    enterRx();
    EXPECT_FALSE(window->serialPort->isOpen());
    enterTx();
    EXPECT_EQ(status(), "is closed.");
    EXPECT_TRUE(window->btnSearch->isEnabled());
    EXPECT_FALSE(window->btnClose->isEnabled());
}

// ---- reception ----

TEST_F(Link, ChunksAreAppendedAtTheEndInOrderWhateverTheCaret) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    enterTx();
    openTyped(pty.path());
    QTest::keyClicks(window->inRichTextBox, "AB");
    QTextCursor caret = window->inRichTextBox->textCursor();
    caret.movePosition(QTextCursor::Start);
    window->inRichTextBox->setTextCursor(caret);

    ASSERT_TRUE(pty.send("CQ"));
    ASSERT_TRUE(waitForInput("ABCQ")) << input().toStdString();
    ASSERT_TRUE(pty.send(" DE"));
    ASSERT_TRUE(waitForInput("ABCQ DE")) << input().toStdString();
    EXPECT_EQ(window->inRichTextBox->textCursor().position(), 7);  // the caret stands after it
    QTest::keyClicks(window->inRichTextBox, "K");
    EXPECT_EQ(input(), "ABCQ DEK");
    EXPECT_EQ(window->rxData, " DE");
}

// A chunk read during a burst may wait a moment before it is shown; Close
// shows it before the port closes.
TEST_F(Link, CloseShowsEverythingReadBeforeIt) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    enterTx();
    openTyped(pty.path());
    ASSERT_TRUE(pty.send("A"));
    ASSERT_TRUE(waitForInput("A"));
    ASSERT_TRUE(pty.send("B"));  // right behind it: part of a burst
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->rxData == "B"; }, 20000));
    click(window->btnClose);
    EXPECT_EQ(input(), "AB");
}

// Text held back in a burst belongs to the answer before Generate, which
// clears it with the rest of that answer.
TEST_F(Link, GenerateClearsTextHeldBackFromABurst) {
    enterTx();
    window->serialPort_DataReceived(QStringLiteral("A"));
    window->serialPort_DataReceived(QStringLiteral("B"));  // right behind it: held back
    click(window->btn_Gen);
    QTest::qWait(100);
    EXPECT_EQ(input(), "");
}

TEST_F(Link, AutoSpaceDropsALoneSpaceOnlyWhenUnchecked) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    enterTx();
    ASSERT_TRUE(window->checkBoxSpace->isChecked());
    openTyped(pty.path());
    // Each chunk is sent once the one before it has arrived, so that every
    // chunk is read on its own.
    auto receive = [&](const char* chunk, const QString& expected) {
        EXPECT_TRUE(pty.send(chunk));
        EXPECT_TRUE(waitForInput(expected))
            << '"' << chunk << "\" gave \"" << input().toStdString() << '"';
    };
    receive("A", "A");
    receive(" ", "A ");  // checked: kept
    window->checkBoxSpace->setChecked(false);
    receive("B", "A B");
    ASSERT_TRUE(pty.send(" "));
    QTest::qWait(100);
    EXPECT_EQ(input(), "A B");  // unchecked: dropped
    EXPECT_EQ(window->rxData, " ");
    receive("  ", "A B  ");
    receive("C ", "A B  C ");
    receive(" D", "A B  C  D");
    window->checkBoxSpace->setChecked(true);
    receive(" ", "A B  C  D ");
}

TEST_F(Link, LineEndsFromTheDecoderBecomeLineBreaksAndCheckIgnoresThem) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    enterTx();
    click(window->btn_Gen);
    ASSERT_TRUE(window->rndText.has_value());
    const QString exercise = *window->rndText;
    openTyped(pty.path());

    // CR LF split over two reads, a lone CR and a lone LF: one break each.
    ASSERT_TRUE(pty.send(exercise.left(3).toLatin1() + "\r"));
    ASSERT_TRUE(waitForInput(exercise.left(3) + "\n"));
    ASSERT_TRUE(pty.send("\n" + exercise.mid(3, 3).toLatin1() + "\r" +
                         exercise.mid(6, 3).toLatin1() + "\n" + exercise.mid(9, 3).toLatin1()));
    const QString expected = exercise.left(3) + "\n" + exercise.mid(3, 3) + "\n" +
                             exercise.mid(6, 3) + "\n" + exercise.mid(9, 3);
    ASSERT_TRUE(waitForInput(expected)) << input().toStdString();
    EXPECT_EQ(window->inRichTextBox->document()->blockCount(), 4);

    click(window->btnCheck);
    EXPECT_EQ(window->txtError->text(), "0");
}

// Text held back in a burst arrived before the click: Check compares it,
// and nothing lands after the check.
TEST_F(Link, CheckComparesTextHeldBackFromABurst) {
    enterTx();
    click(window->btn_Gen);
    ASSERT_TRUE(window->rndText.has_value());
    const QString keyed = window->rndText->left(11);
    window->serialPort_DataReceived(keyed.left(6));
    window->serialPort_DataReceived(keyed.mid(6));  // right behind it: held back
    click(window->btnCheck);
    EXPECT_EQ(input(), keyed);
    EXPECT_EQ(window->txtError->text(), "0");
    QTest::qWait(100);
    EXPECT_EQ(input(), keyed);
}

// A decoder emptying its buffer: five-letter groups and spaces, 64 KB at once.
TEST_F(Link, ABurstOfSixtyFourKilobytesIsAppendedCompleteAndInOrder) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    enterTx();
    openTyped(pty.path());
    QByteArray burst;
    for (int i = 0; i < 64 * 1024; ++i)
        burst.append(i % 6 == 5 ? ' ' : static_cast<char>('A' + i % 26));
    std::thread writer = pty.sendLater(burst);
    const bool complete = QTest::qWaitFor([&] { return input().size() >= burst.size(); }, 20000);
    writer.join();
    ASSERT_TRUE(complete) << input().size() << " of " << burst.size();
    EXPECT_EQ(input(), QString::fromLatin1(burst));
}

// ---- the input box's bound ----

class InputBound : public Link {
protected:
    void SetUp() override {
        Link::SetUp();
        window->showWarning = [this](const QString&, const QString& text) { warnings << text; };
    }
    // Lets the window say what it has to say (it says it once the handler
    // that left text out has returned).
    void settle() { QTest::qWait(50); }
    // `count` characters of five-letter groups and spaces, from `first`.
    static QString groups(qsizetype count, char16_t first = u'A') {
        QString text;
        text.reserve(count);
        for (qsizetype i = 0; i < count; ++i)
            text += i % 6 == 5 ? QChar(u' ') : QChar(char16_t(first + i % 6));
        return text;
    }
    QStringList warnings;
};

TEST_F(InputBound, ReceptionPastTheBoundIsLeftOutAndTheWindowSaysSoOnce) {
    constexpr int bound = InputBox::kMaxCharacters;
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    enterTx();
    openTyped(pty.path());
    QTest::keyClicks(window->inRichTextBox, "CQ");
    const QString first = groups(bound - 12);
    std::thread writer = pty.sendLater(first.toLatin1());
    const bool arrived = QTest::qWaitFor([&] { return input().size() >= bound - 10; }, 20000);
    writer.join();
    ASSERT_TRUE(arrived) << input().size();
    settle();
    EXPECT_EQ(input(), "CQ" + first);  // below the bound: all of it, in order
    EXPECT_TRUE(warnings.isEmpty());

    ASSERT_TRUE(pty.send("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));  // 26 for the last 10 places
    ASSERT_TRUE(QTest::qWaitFor([&] { return input().size() == bound; }, 20000));
    settle();
    EXPECT_EQ(input(), "CQ" + first + "ABCDEFGHIJ");
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains("100,000 characters")) << warnings[0].toStdString();

    // once full, nothing more goes in, and the window has said it already
    ASSERT_TRUE(pty.send("MORE"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->rxData == "MORE"; }, 20000));
    QTest::keyClicks(window->inRichTextBox, "X");  // nor a typed key
    QTest::keyClick(window->inRichTextBox, Qt::Key_Return);
    settle();
    EXPECT_EQ(input().size(), bound);
    EXPECT_TRUE(input().endsWith("ABCDEFGHIJ"));
    EXPECT_EQ(warnings.size(), 1);

    // a new answer can fill the box again, and the window says so again
    click(window->btn_Gen);
    ASSERT_TRUE(input().isEmpty());
    std::thread again = pty.sendLater(groups(bound + 5).toLatin1());
    const bool told = QTest::qWaitFor([&] { return warnings.size() == 2; }, 20000);
    again.join();
    ASSERT_TRUE(told);
    EXPECT_EQ(input(), groups(bound));
}

TEST_F(InputBound, APastePastTheBoundKeepsWhatFits) {
    constexpr int bound = InputBox::kMaxCharacters;
    window->inRichTextBox->setFocus();
    QTest::keyClicks(window->inRichTextBox, "CQ DE");
    QTextCursor selection = window->inRichTextBox->textCursor();  // "DE" selected: replaced
    selection.setPosition(3);
    selection.setPosition(5, QTextCursor::KeepAnchor);
    window->inRichTextBox->setTextCursor(selection);

    const QString exact = groups(bound - 3, u'K');
    QApplication::clipboard()->setText(exact);
    window->inRichTextBox->paste();
    settle();
    EXPECT_EQ(input(), "CQ " + exact);  // just fits: all of it
    EXPECT_TRUE(warnings.isEmpty());

    window->inRichTextBox->clear();
    QApplication::clipboard()->setText(groups(1 << 20));  // 1 MB
    window->inRichTextBox->paste();
    settle();
    EXPECT_EQ(input(), groups(bound));
    ASSERT_EQ(warnings.size(), 1);
    window->inRichTextBox->paste();
    settle();
    EXPECT_EQ(input(), groups(bound));
    EXPECT_EQ(warnings.size(), 1);
}

// Words never that long in a drill keep the usual wrapping at spaces; a word
// longer than the bound for it makes the box wrap anywhere, until it is gone.
TEST_F(InputBound, OnlyAnOverlongWordMakesTheBoxWrapAnywhere) {
    enterTx();
    QTextEdit* box = window->inRichTextBox;
    EXPECT_EQ(box->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    window->serialPort_DataReceived(groups(5000));
    QTest::qWait(50);
    EXPECT_EQ(box->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    window->serialPort_DataReceived(QString(InputBox::kLongWord + 1, u'E'));
    QTest::qWait(50);
    EXPECT_EQ(box->wordWrapMode(), QTextOption::WrapAnywhere);
    click(window->btn_Gen);
    EXPECT_EQ(box->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
}

TEST_F(Link, TheDecoderGoingAwayClosesThePortAndANewSearchCanFollow) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    enterTx();
    openTyped(pty.path());
    ASSERT_TRUE(pty.send("AB"));
    ASSERT_TRUE(waitForInput("AB"));
    pty.closeMaster();
    ASSERT_TRUE(QTest::qWaitFor([&] { return status() == "is closed."; }, 20000))
        << status().toStdString();
    EXPECT_FALSE(window->serialPort->isOpen());
    EXPECT_TRUE(window->btnSearch->isEnabled());
    EXPECT_FALSE(window->btnClose->isEnabled());
    EXPECT_EQ(window->comComboBox->count(), 0);
    EXPECT_EQ(input(), "AB");

    PtyPair next;
    ASSERT_TRUE(next.ok());
    openTyped(next.path());
    EXPECT_EQ(status(), "is connected.");
}

TEST_F(Link, ClosingTheWindowWithThePortOpenReleasesThePort) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    enterTx();
    openTyped(pty.path());
    ASSERT_TRUE(window->serialPort->isOpen());
    ASSERT_TRUE(pty.send("LATE"));  // arrives while the window closes
    window->close();
    window.reset();
    QTest::qWait(100);
    Serial::KeyPort next;
    EXPECT_EQ(next.open(pty.path()), Serial::OpenFailure::None) << "the window kept the port";
}

// The transmission drill end to end, with the simulator as the decoder.
TEST_F(Link, KeyingTheExerciseWithTheSimulatorChecksWithoutErrors) {
    enterTx();
    click(window->btn_Gen);
    ASSERT_TRUE(window->rndText.has_value());
    EXPECT_EQ(window->rndRichTextBox->toPlainText(), *window->rndText);  // shown in clear

    QProcess keysim;
    keysim.start(QStringLiteral(MORVIK_KEYSIM), {QStringLiteral("--wpm"), QStringLiteral("100")});
    ASSERT_TRUE(keysim.waitForStarted()) << keysim.errorString().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return keysim.canReadLine(); }, 10000))
        << "no path from morvik-keysim";
    const QString path = QString::fromLocal8Bit(keysim.readLine().trimmed());
    openTyped(path);
    ASSERT_EQ(status(), "is connected.");

    const QString firstGroups = window->rndText->left(11);  // two groups and their space
    keysim.write(firstGroups.trimmed().toLatin1() + "\n");
    keysim.closeWriteChannel();
    ASSERT_TRUE(waitForInput(firstGroups)) << input().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return keysim.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(keysim.exitCode(), 0);
    click(window->btnCheck);
    EXPECT_EQ(window->txtError->text(), "0");
}

}  // namespace
