// The panel swap, the dark look and its restart, and the about box, driven
// through the real window with mouse clicks.
#include "mainform.h"

#include "clicklabel.h"
#include "testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kLime(0, 255, 0);
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 128, 0);
const QColor kRed(255, 0, 0);
const QColor kBoxDark(20, 20, 20);
const QColor kComboDark(170, 170, 170);

QImage shot(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

int countPixels(const QImage& image, const QColor& colour) {
    int n = 0;
    const QRgb want = colour.rgb();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += (image.pixel(x, y) | 0xff000000u) == want ? 1 : 0;
        }
    }
    return n;
}

bool shows(QWidget* w, const QColor& colour) { return countPixels(shot(w), colour) > 0; }

// The colour that covers most of the widget: its background.
QColor mostCommon(const QImage& image) {
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ++counts[image.pixel(x, y) | 0xff000000u];
        }
    }
    QRgb best = 0;
    int bestCount = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > bestCount) {
            best = it.key();
            bestCount = it.value();
        }
    }
    return QColor(best);
}

QColor background(QWidget* w) { return mostCommon(shot(w)); }

// The colour of a point in an editable combo box's field, right of its text.
QColor fieldColour(QComboBox* box) {
    QLineEdit* edit = box->lineEdit();
    return shot(edit).pixelColor(edit->width() - 3, edit->height() / 2);
}

// Calls `inspect` with the application's modal message box once it is up,
// then closes it; runs while `open` blocks in the box's own event loop.
void whenMessageBoxOpens(const std::function<void(QMessageBox*)>& inspect,
                         const std::function<void()>& open) {
    bool seen = false;
    QTimer poll;
    QDeadlineTimer deadline(5000);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr && box->isVisible()) {
            poll.stop();
            seen = true;
            inspect(box);
            box->done(QMessageBox::Ok);
        } else if (deadline.hasExpired()) {
            poll.stop();
        }
    });
    poll.start(10);
    open();
    poll.stop();
    EXPECT_TRUE(seen) << "no modal message box appeared";
}

class Appearance : public ::testing::Test {
protected:
    void SetUp() override {
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

    // A Check with mismatches, so that both boxes hold coloured marks and
    // the error counter is red.
    void checkWithMistakes() {
        click(form.btn_Gen);
        ASSERT_TRUE(form.rndText.has_value());
        click(form.btnStart);
        click(form.btnStop);
        form.inRichTextBox->setFocus();
        QTest::keyClicks(form.inRichTextBox, QStringLiteral("#####  zz"));
        ASSERT_TRUE(form.btnCheck->isEnabled());
        click(form.btnCheck);
        ASSERT_TRUE(shows(form.inRichTextBox, kRed)) << "Check left no red mark";
    }

    ScopedWorkDir workDir;  // Generate writes "deda.wav" here
    mainForm form;
};

// ---- panel swap ----

TEST_F(Appearance, EachSwapMovesBothPanelsBy366AndTwoSwapsRestoreTheLayout) {
    const QPoint input = form.panelRichTextBox->pos();
    const QPoint control = form.panelTextBox->pos();
    ASSERT_EQ(form.swp, 1);

    click(form.btnSwap);
    EXPECT_EQ(form.swp, 0);
    EXPECT_EQ(form.panelRichTextBox->pos(), input + QPoint(366, 0));
    EXPECT_EQ(form.panelTextBox->pos(), control - QPoint(366, 0));
    // At the standard scale the panels stand 367 apart: a swap exchanges them
    // to within one pixel.
    EXPECT_LE(std::abs(form.panelTextBox->x() - input.x()), 1);
    EXPECT_LE(std::abs(form.panelRichTextBox->x() - control.x()), 1);
    EXPECT_EQ(QApplication::focusWidget(), form.inRichTextBox);

    form.btn_Gen->setFocus();
    click(form.btnSwap);
    EXPECT_EQ(form.swp, 1);
    EXPECT_EQ(form.panelRichTextBox->pos(), input);
    EXPECT_EQ(form.panelTextBox->pos(), control);
    EXPECT_EQ(QApplication::focusWidget(), form.inRichTextBox);
}

TEST_F(Appearance, SwapLeavesContentsModeThemeAndErrorCountAlone) {
    checkWithMistakes();
    const QString input = form.inRichTextBox->toHtml();
    const QString control = form.rndRichTextBox->toHtml();
    const QString errors = form.txtError->text();
    const QImage errorsShot = shot(form.txtError);

    click(form.btnSwap);
    EXPECT_EQ(form.inRichTextBox->toHtml(), input);
    EXPECT_EQ(form.rndRichTextBox->toHtml(), control);
    EXPECT_EQ(form.txtError->text(), errors);
    EXPECT_EQ(shot(form.txtError), errorsShot);
    EXPECT_TRUE(form.rbRx->isChecked());
    EXPECT_FALSE(form.rbTx->isChecked());
    EXPECT_EQ(form.theme, 0);
}

// ---- the dark look ----

TEST_F(Appearance, FirstThemeClickAppliesTheDarkLookAndStartsNothing) {
    int starts = 0;
    form.restarter = [&](const QString&, const QStringList&) { return ++starts, true; };
    const QPoint band(form.panelBoxes->x() / 2, form.panelBoxes->y() - 4);
    ASSERT_NE(shot(&form).pixelColor(band), kBlack);

    click(form.btnTheme);
    EXPECT_EQ(form.theme, 1);
    EXPECT_EQ(starts, 0);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(shot(&form).pixelColor(band), kBlack);
    for (QWidget* panel :
         {form.panelBoxes, form.panelTextBox, form.panelRichTextBox, form.panelButtons}) {
        EXPECT_EQ(shot(panel).pixelColor(1, 1), kBlack) << panel->objectName().toStdString();
    }
    for (QTextEdit* box : {form.inRichTextBox, form.rndRichTextBox}) {
        EXPECT_EQ(background(box), kBoxDark) << box->objectName().toStdString();
        EXPECT_FALSE(box->font().bold());
        EXPECT_EQ(QFontInfo(box->font()).family(), QStringLiteral("Liberation Mono"));
        EXPECT_DOUBLE_EQ(box->font().pointSizeF(), 13.8);
    }
}

TEST_F(Appearance, DarkLookColoursTheVisibleLabelsAndButtons) {
    click(form.btnTheme);

    const std::vector<std::pair<QWidget*, QColor>> text = {
        {form.lblAbout, kWhite},    {form.rbRx, kLime},    {form.rbTx, kLime},
        {form.checkBoxShow, kLime}, {form.lblMode, kLime}, {form.inLabel, kLime},
        {form.lblRx, kLime},        {form.ctrTxt, kLime},  {form.lblErrors, kLime},
        {form.wpmLabel, kLime},     {form.hzLabel, kLime},
    };
    for (const auto& [w, colour] : text) {
        EXPECT_TRUE(shows(w, colour)) << w->objectName().toStdString();
        EXPECT_EQ(background(w), kBlack) << w->objectName().toStdString();
    }

    struct Face {
        QPushButton* button;
        QColor back;
        QColor text;
    };
    for (const Face& f : {Face{form.btn_Gen, kBlue, kWhite}, Face{form.btnStart, kGreen, kWhite},
                          Face{form.btnStop, kRed, kWhite}}) {
        EXPECT_EQ(background(f.button), f.back) << f.button->objectName().toStdString();
    }
    // White text while enabled; Start and Stop are disabled at start and
    // keep the style's greyed text until they are enabled.
    EXPECT_TRUE(shows(form.btn_Gen, kWhite));
    EXPECT_FALSE(shows(form.btnStart, kWhite));
    click(form.btn_Gen);
    ASSERT_TRUE(form.btnStart->isEnabled());
    EXPECT_TRUE(shows(form.btnStart, kWhite));
    click(form.btnStart);
    ASSERT_TRUE(form.btnStop->isEnabled());
    EXPECT_TRUE(shows(form.btnStop, kWhite));
    EXPECT_EQ(background(form.btnStart), kGreen);
    click(form.btnStop);
}

TEST_F(Appearance, DarkLookKeepsTheFacesOfCheckSwapAndThemeAndThePortList) {
    const QImage checkFace = shot(form.btnCheck);
    form.btnTheme->setFocus();  // as it is once clicked
    const QImage themeButton = shot(form.btnTheme);
    const QImage swapFace = shot(form.btnSwap);
    const QColor portField = fieldColour(form.comComboBox);

    click(form.btnTheme);
    EXPECT_EQ(shot(form.btnCheck), checkFace);  // disabled: greyed text, as before
    EXPECT_EQ(shot(form.btnSwap), swapFace);    // its text was black and stays black
    EXPECT_EQ(shot(form.btnTheme), themeButton);
    EXPECT_EQ(fieldColour(form.comComboBox), portField);
    for (QComboBox* box : {form.wpmComboBox, form.hzComboBox, form.rndComboBox}) {
        EXPECT_EQ(fieldColour(box), kComboDark) << box->objectName().toStdString();
        EXPECT_TRUE(shows(box, kBlack)) << box->objectName().toStdString();
    }
}

TEST_F(Appearance, DarkLookAfterACheckTurnsAllTextWhiteAndRegular) {
    checkWithMistakes();
    ASSERT_TRUE(shows(form.rndRichTextBox, kLime));

    click(form.btnTheme);
    for (QTextEdit* box : {form.inRichTextBox, form.rndRichTextBox}) {
        const std::string name = box->objectName().toStdString();
        for (QTextBlock b = box->document()->begin(); b.isValid(); b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                EXPECT_TRUE(!f.hasProperty(QTextFormat::ForegroundBrush) ||
                            f.foreground().color() == kWhite)
                    << name << " holds a coloured fragment: " << it.fragment().text().toStdString();
                EXPECT_TRUE(!f.hasProperty(QTextFormat::FontWeight) ||
                            f.fontWeight() == QFont::Normal)
                    << name;
            }
        }
        const QImage image = shot(box);
        EXPECT_EQ(countPixels(image, kRed), 0) << name;
        EXPECT_EQ(countPixels(image, kLime), 0) << name;
        EXPECT_GT(countPixels(image, kWhite), 0) << name;
    }
    // The restyling is no edit: Undo cannot bring the marks back.
    EXPECT_FALSE(form.inRichTextBox->document()->isUndoAvailable());
    // What the user types next is white as well.
    form.inRichTextBox->moveCursor(QTextCursor::End);
    QTest::keyClicks(form.inRichTextBox, QStringLiteral("W"));
    const QTextCharFormat typed = form.inRichTextBox->textCursor().charFormat();
    EXPECT_TRUE(typed.foreground().style() == Qt::NoBrush || typed.foreground().color() == kWhite);
    // The error counter keeps Check's red.
    EXPECT_TRUE(shows(form.txtError, kRed));
}

TEST_F(Appearance, ErrorCounterKeepsItsOwnColoursInTheDarkLook) {
    click(form.btnTheme);
    checkWithMistakes();
    EXPECT_TRUE(shows(form.txtError, kRed));
    EXPECT_FALSE(shows(form.txtError, kLime));
    EXPECT_FALSE(shows(form.txtError, kWhite));
    // The marks of a Check in the dark look show over the white text.
    EXPECT_TRUE(shows(form.rndRichTextBox, kLime));
    EXPECT_TRUE(shows(form.rndRichTextBox, kWhite));

    click(form.btn_Gen);  // the counter back to "0" in Black, on the black panel
    EXPECT_EQ(form.txtError->text(), QStringLiteral("0"));
    EXPECT_FALSE(shows(form.txtError, kRed));
    EXPECT_FALSE(shows(form.txtError, kLime));
    EXPECT_FALSE(shows(form.txtError, kWhite));
    // A new exercise text is white and regular too.
    click(form.checkBoxShow);
    click(form.btn_Gen);
    EXPECT_TRUE(shows(form.rndRichTextBox, kWhite));
}

TEST_F(Appearance, TxControlsRestyledWhileHiddenShowTheDarkLookWhenTxIsEntered) {
    click(form.btnTheme);
    click(form.rbTx);
    ASSERT_TRUE(form.rbTx->isChecked());
    ASSERT_TRUE(form.btnSearch->isVisible()) << "entering Tx did not show the port controls";

    struct Face {
        QPushButton* button;
        QColor back;
    };
    for (const Face& f :
         {Face{form.btnSearch, kBlue}, Face{form.btnOpen, kGreen}, Face{form.btnClose, kRed}}) {
        EXPECT_EQ(background(f.button), f.back) << f.button->objectName().toStdString();
    }
    EXPECT_TRUE(shows(form.btnSearch, kWhite));
    for (QWidget* w : std::initializer_list<QWidget*>{form.lblPort, form.lblComMessage, form.lblTX,
                                                      form.checkBoxSpace}) {
        ASSERT_TRUE(w->isVisible()) << w->objectName().toStdString();
        EXPECT_TRUE(shows(w, kLime)) << w->objectName().toStdString();
        EXPECT_EQ(background(w), kBlack) << w->objectName().toStdString();
    }
}

// ---- the restart ----

TEST_F(Appearance, SecondThemeClickStartsTheNewInstanceThenClosesTheWindow) {
    int starts = 0;
    QString program;
    QStringList arguments;
    bool visibleWhenStarted = false;
    form.restarter = [&](const QString& p, const QStringList& a) {
        ++starts;
        program = p;
        arguments = a;
        visibleWhenStarted = form.isVisible();
        return true;
    };

    click(form.btnTheme);
    ASSERT_EQ(starts, 0);
    click(form.btnTheme);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(program, QCoreApplication::applicationFilePath());
    EXPECT_EQ(arguments, QCoreApplication::arguments().mid(1));
    EXPECT_TRUE(visibleWhenStarted);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(Appearance, AFailedRestartIsReportedAndTheWindowKeepsRunning) {
    int starts = 0;
    form.restarter = [&](const QString&, const QStringList&) { return ++starts, false; };
    click(form.btnTheme);

    QString message;
    whenMessageBoxOpens([&](QMessageBox* box) { message = box->text(); },
                        [&] { click(form.btnTheme); });
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(message.contains(QStringLiteral("could not be restarted")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QCoreApplication::applicationFilePath())) << message.toStdString();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.theme, 1);

    // The user may try again.
    whenMessageBoxOpens([](QMessageBox*) {}, [&] { click(form.btnTheme); });
    EXPECT_EQ(starts, 2);
}

// ---- the about box ----

TEST_F(Appearance, AboutBoxIsAModalUntitledBoxOfTenLinesWithOneOk) {
    QString title = QStringLiteral("unset");
    QString text;
    QMessageBox::Icon icon = QMessageBox::Information;
    QList<QAbstractButton*> buttons;
    QMessageBox::StandardButtons standard;
    Qt::WindowModality modality = Qt::NonModal;
    int swpWhileOpen = -1;
    whenMessageBoxOpens(
        [&](QMessageBox* box) {
            // what the window system is given: Qt replaces an empty title
            // by the program's name, so the box's title must be blank, not empty
            if (box->windowHandle() != nullptr) title = box->windowHandle()->title();
            text = box->text();
            icon = box->icon();
            buttons = box->buttons();
            standard = box->standardButtons();
            modality = box->windowModality();
            // A click on the swap button reaches the main window only through
            // the window system, which holds it back while the box is open.
            const QPoint at = form.btnSwap->mapTo(&form, form.btnSwap->rect().center());
            QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, at);
            swpWhileOpen = form.swp;
        },
        [&] { click(form.lblAbout); });

    EXPECT_FALSE(title.isEmpty()) << "an empty title shows as the program's name";
    EXPECT_TRUE(title.trimmed().isEmpty()) << title.toStdString();
    EXPECT_EQ(icon, QMessageBox::NoIcon);
    EXPECT_EQ(buttons.size(), 1);
    EXPECT_EQ(standard, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_NE(modality, Qt::NonModal);
    EXPECT_EQ(swpWhileOpen, 1);

    const QStringList lines = text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 10) << text.toStdString();
    for (int i = 0; i < lines.size(); ++i) {
        const bool blank = i == 1 || i == 3 || i == 5 || i == 8;
        EXPECT_EQ(lines[i].trimmed().isEmpty(), blank)
            << "line " << i + 1 << ": " << lines[i].toStdString();
    }
    EXPECT_TRUE(lines[0].contains(QStringLiteral("CW Morvik Trainer")));
    EXPECT_TRUE(lines[0].contains(QStringLiteral("3.7.10")));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("@example.org")));
    EXPECT_TRUE(lines[7].contains(QStringLiteral("N0CALL")));
    EXPECT_EQ(lines[9], QStringLiteral("December 2026"));

    // Once it is closed the window takes clicks again.
    click(form.btnSwap);
    EXPECT_EQ(form.swp, 0);
}

}  // namespace
