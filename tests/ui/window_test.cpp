// The trainer window driven through its controls: the start state, the
// reception drill and the answer check.
#include "mainform.h"

#include "clicklabel.h"
#include "colors.h"
#include "portlink.h"
#include "preload.h"
#include "selectors.h"
#include "sound.h"
#include "testsupport.h"
#include "wav.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <sys/resource.h>

namespace {

QColor rgb(QRgb value) { return QColor::fromRgba(value); }

// What a control shows as its text.
QString textOf(const QWidget* widget) {
    if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
    if (auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->currentText();
    if (auto* box = qobject_cast<const QTextEdit*>(widget)) return box->toPlainText();
    return {};
}

// The text colour set on the characters [start, start + length) of a box, or
// an invalid colour where they have none of their own.
QColor markAt(const QTextEdit* box, int start, int length = 1) {
    QTextCursor cursor(box->document());
    cursor.setPosition(start + length);
    const QTextCharFormat format = cursor.charFormat();
    return format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color()
                                                            : QColor();
}

QColor counterColour(const mainForm& w) {
    return w.txtError->palette().color(QPalette::WindowText);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class Window : public ::testing::Test {
protected:
    void SetUp() override {
        w.showWarning = [this](const QString& title, const QString& text) {
            warnings.push_back({title, text});
        };
    }

    void showActive() {
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Generate, Start, Stop: an exercise that has been played, ready for Check.
    void playExercise() {
        click(w.btn_Gen);
        click(w.btnStart);
        click(w.btnStop);
    }
    // Types into the input box as the user would, Enter for each "\n".
    void type(const QString& text) {
        w.inRichTextBox->setFocus();
        const QStringList lines = text.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0) QTest::keyClick(w.inRichTextBox, Qt::Key_Return);
            QTest::keyClicks(w.inRichTextBox, lines[i]);
        }
    }

    ScopedWorkDir work;  // "deda.wav" is written here
    mainForm w;
    std::vector<std::pair<QString, QString>> warnings;
};

// ---------------------------------------------------------------- start state

TEST_F(Window, StartsWithTheControlsOfTheLayout) {
    enum Check { NoCheck, Unchecked, Checked };
    struct Row {
        const QWidget* widget;
        const char* name;
        const char* text;
        bool visible;
        bool enabled;
        Check checked;
        bool hand;
    };
#define ROW(field, ...) \
    { w.field, #field, __VA_ARGS__ }
    const Row rows[] = {
        ROW(wpmLabel, "Wpm:", true, true, NoCheck, false),
        ROW(wpmComboBox, "20", true, true, NoCheck, true),
        ROW(hzLabel, "Hz:", true, true, NoCheck, false),
        ROW(hzComboBox, "700", true, true, NoCheck, true),
        ROW(lblMode, "Mode:", true, true, NoCheck, false),
        ROW(rbRx, "Rx", true, true, Checked, true),
        ROW(rbTx, "Tx", true, true, Unchecked, true),
        ROW(lblRx, "Control text reception.", true, true, NoCheck, false),
        ROW(lblTX, "Control text transmission.", false, true, NoCheck, false),
        ROW(lblPort, "Port:", false, true, NoCheck, false),
        ROW(comComboBox, "", false, true, NoCheck, true),
        ROW(lblComMessage, "click search...", false, true, NoCheck, false),
        ROW(btnOpen, "Open", false, false, NoCheck, true),
        ROW(btnClose, "Close", false, false, NoCheck, true),
        ROW(btnSearch, "Search", false, true, NoCheck, true),
        ROW(lblAbout, "?", true, true, NoCheck, true),
        ROW(btnTheme, "", true, true, NoCheck, true),
        ROW(btn_Gen, "Generate", true, true, NoCheck, true),
        ROW(btnStart, "Start", true, false, NoCheck, true),
        ROW(btnStop, "Stop", true, false, NoCheck, true),
        ROW(btnCheck, "Check", true, false, NoCheck, true),
        ROW(btnSwap, "<- Panels ->", true, true, NoCheck, true),
        ROW(checkBoxShow, "Show text", true, true, Unchecked, true),
        ROW(checkBoxSpace, "Auto space", false, true, Checked, true),
        ROW(inLabel, "Enter text...", true, true, NoCheck, false),
        ROW(lblErrors, "Errors:", true, true, NoCheck, false),
        ROW(txtError, "0", true, true, NoCheck, false),
        ROW(inRichTextBox, "", true, true, NoCheck, false),
        ROW(ctrTxt, "Control text:", true, true, NoCheck, false),
        ROW(rndComboBox, "ABC & Numbers", true, true, NoCheck, true),
        ROW(rndRichTextBox, "", true, true, NoCheck, false),
    };
#undef ROW
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(row.widget, nullptr);
        EXPECT_EQ(row.widget->objectName(), QString::fromLatin1(row.name));
        EXPECT_EQ(textOf(row.widget), QString::fromLatin1(row.text));
        EXPECT_EQ(row.widget->isVisibleTo(&w), row.visible);
        EXPECT_EQ(row.widget->isEnabled(), row.enabled);
        if (row.checked != NoCheck) {
            EXPECT_EQ(qobject_cast<const QAbstractButton*>(row.widget)->isChecked(),
                      row.checked == Checked);
        }
        EXPECT_EQ(row.widget->cursor().shape() == Qt::PointingHandCursor, row.hand);
    }
    EXPECT_TRUE(w.rndRichTextBox->isReadOnly());
    EXPECT_FALSE(w.inRichTextBox->isReadOnly());

    // the data fields agree with the selectors' start items; no handler ran
    EXPECT_EQ(w.rndGen, 0);
    EXPECT_EQ(w.point_ms, 60);
    EXPECT_EQ(w.frequency, 700);
    EXPECT_FALSE(w.rndText.has_value());
    EXPECT_EQ(w.theme, 0);
    EXPECT_EQ(w.swp, 1);
    EXPECT_EQ(w.len, 366);
}

TEST_F(Window, IsAFixedCloseOnlyWindowWithItsTitleAndIcon) {
    EXPECT_EQ(w.windowTitle(), QStringLiteral("   CW Morvik Trainer  v3.7"));
    EXPECT_EQ(w.size(), QSize(752, 456));
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    const Qt::WindowFlags flags = w.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(w.palette().color(QPalette::Window), rgb(Colors::ControlDark));
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE((w.geometry().center() - screenCentre).manhattanLength(), 2);
    EXPECT_TRUE(w.windowIcon().isNull()) << "the icon is decoded after the first paint";
    showActive();
    EXPECT_TRUE(QTest::qWaitFor([this] {
        return w.windowIcon().availableSizes().contains(QSize(256, 256));
    })) << "no window icon after the first paint";
}

// Once the window is on screen, the player's libraries are loaded beside
// it, before any Start, so that the first sound does not wait for them.
TEST_F(Window, LoadsThePlayersLibrariesAfterTheFirstFrame) {
    showActive();
    const auto mapped = [] {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/morvik-player.so");
    };
    EXPECT_TRUE(QTest::qWaitFor(mapped, 20000)) << "the player module was not loaded";
}

TEST_F(Window, LaysOutAtTheStandardScale) {
    const std::pair<const QWidget*, QRect> rows[] = {
        {w.panelBoxes, {9, 95, 734, 296}},
        {w.panelRichTextBox, {6, 2, 356, 288}},
        {w.panelTextBox, {373, 2, 356, 288}},
        {w.inRichTextBox, {6, 43, 344, 220}},
        {w.rndRichTextBox, {5, 43, 344, 220}},
        {w.panelButtons, {9, 396, 731, 34}},
        {w.wpmComboBox, {108, 56, 44, 23}},
        {w.btnOpen, {511, 64, 63, 24}},
        {w.btnTheme, {0, 0, 4, 4}},
    };
    for (const auto& [widget, geometry] : rows) {
        SCOPED_TRACE(widget->objectName().toStdString());
        EXPECT_EQ(widget->geometry(), geometry);
    }
    // a panel swap moves each panel by len: the panels stand len + 1 apart
    EXPECT_EQ(w.panelTextBox->x() - w.panelRichTextBox->x(), w.len + 1);
}

TEST_F(Window, NoTextIsClippedAndNoTwoVisibleControlsOverlap) {
    // controls of one mode may share a place with controls of the other
    const std::set<const QWidget*> rxOnly{w.lblRx,   w.checkBoxShow, w.wpmLabel, w.wpmComboBox,
                                          w.hzLabel, w.hzComboBox,   w.btnStart, w.btnStop};
    const std::set<const QWidget*> txOnly{w.lblTX,       w.checkBoxSpace, w.lblPort,
                                          w.comComboBox, w.lblComMessage, w.btnOpen,
                                          w.btnClose,    w.btnSearch};
    auto otherModes = [&](const QWidget* a, const QWidget* b) {
        return (rxOnly.count(a) && txOnly.count(b)) || (txOnly.count(a) && rxOnly.count(b));
    };
    for (QWidget* parent : {static_cast<QWidget*>(&w), w.panelBoxes, w.panelRichTextBox,
                            w.panelTextBox, w.panelButtons}) {
        const auto children = parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        for (const QWidget* a : children) {
            if (a->objectName().isEmpty()) continue;  // Qt's own helpers
            SCOPED_TRACE(a->objectName().toStdString());
            EXPECT_TRUE(parent->rect().contains(a->geometry()));
            const QString text = textOf(a);
            if (qobject_cast<const QLabel*>(a) || qobject_cast<const QAbstractButton*>(a)) {
                EXPECT_GE(a->width(), QFontMetrics(a->font()).horizontalAdvance(text));
            }
            for (const QWidget* b : children) {
                if (a == b || b->objectName().isEmpty() || otherModes(a, b)) continue;
                EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                    << b->objectName().toStdString();
            }
        }
    }
}

TEST_F(Window, UsesTheLayoutsFontsThroughMetricCompatibleFaces) {
    struct Row {
        const QWidget* widget;
        const char* family;
        double points;
        bool bold;
        bool italic;
    };
    const Row rows[] = {
        {w.wpmComboBox, "Liberation Sans", 10.2, false, false},
        {w.wpmLabel, "Liberation Sans", 10.8, false, false},
        {w.inLabel, "Liberation Sans", 12.0, false, false},
        {w.lblRx, "Liberation Sans", 16.2, false, true},
        {w.btnTheme, "Liberation Sans", 7.8, false, false},
        {w.inRichTextBox, "Liberation Mono", 13.8, true, false},
        {w.rndRichTextBox, "Liberation Mono", 13.8, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.widget->objectName().toStdString());
        const QFontInfo info(row.widget->font());
        EXPECT_EQ(info.family(), QString::fromLatin1(row.family));
        // asked for by name: a family fontconfig lacks costs a fallback search
        EXPECT_EQ(row.widget->font().family(), QString::fromLatin1(row.family));
        EXPECT_DOUBLE_EQ(row.widget->font().pointSizeF(), row.points);
        EXPECT_EQ(info.bold(), row.bold);
        EXPECT_EQ(info.italic(), row.italic);
    }
}

// The window is built under a font of its own (the selectors' fields first
// lay their text out in the application's font): once built, the
// application's font is what it was, the controls without a font of their
// own have it, and every selector's field has its selector's font.
TEST(WindowFonts, BuildingTheWindowLeavesTheApplicationsFontAsItWas) {
    const QFont before = QApplication::font();
    mainForm w;
    EXPECT_EQ(QApplication::font(), before);
    for (const QWidget* plain : {static_cast<QWidget*>(&w), w.panelBoxes, w.panelButtons}) {
        EXPECT_EQ(plain->font(), before) << plain->objectName().toStdString();
    }
    for (const QComboBox* selector : {w.wpmComboBox, w.hzComboBox, w.comComboBox, w.rndComboBox}) {
        EXPECT_EQ(selector->lineEdit()->font(), selector->font())
            << selector->objectName().toStdString();
    }
}

// The start-up work done beside the main thread gives what the main thread
// would have made itself.
TEST(Preload, WorkDoneOnItsThreadsIsWhatTheWindowWouldMake) {
    Preload::startFonts();
    Preload::startFonts();  // a second start while the first runs is ignored
    Preload::finishFonts();
    Preload::finishFonts();
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("Liberation Mono"))).family(),
              QStringLiteral("Liberation Mono"));

    Preload::startIcon();
    const QImage decodedBeside = Preload::icon();
    const QImage decodedNow = Preload::icon();  // none started: decoded here
    EXPECT_EQ(decodedBeside.size(), QSize(256, 256));
    EXPECT_EQ(decodedBeside, decodedNow);
}

// The first frame's memory: every page of the range mapped (also the first,
// which the range starts inside), the bytes already there unchanged, and a
// range that is no longer mapped skipped.
TEST(Preload, MapPagesMapsTheRangeAndWritesNothing) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t size = 4 * page;
    auto* memory = static_cast<unsigned char*>(
        ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(memory, MAP_FAILED);
    memory[page + 5] = 0xA5;  // the second page in use, the others never touched
    Preload::mapPages(memory + 10, 3 * page).get();
    std::vector<unsigned char> resident(4);
    ASSERT_EQ(::mincore(memory, size, resident.data()), 0);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(resident[i] & 1) << "page " << i;
    EXPECT_EQ(memory[page + 5], 0xA5);
    EXPECT_EQ(memory[10], 0);
    ::munmap(memory, size);
    Preload::mapPages(memory, size).get();  // gone: nothing happens
}

TEST_F(Window, ColoursControlsWithTheFixedClassicScheme) {
    using P = QPalette;
    const std::tuple<const QWidget*, P::ColorRole, QRgb> rows[] = {
        {w.btn_Gen, P::Button, Colors::ControlLight},   {w.btn_Gen, P::ButtonText, Colors::Blue},
        {w.btnStart, P::ButtonText, Colors::Green},     {w.btnStop, P::ButtonText, Colors::Red},
        {w.btnTheme, P::Button, Colors::ControlDark},   {w.inRichTextBox, P::Base, Colors::Info},
        {w.inRichTextBox, P::Text, Colors::Black},      {w.rndRichTextBox, P::Base, Colors::Info},
        {w.wpmComboBox, P::Base, Colors::Menu},         {w.comComboBox, P::Base, Colors::Menu},
        {w.panelBoxes, P::Window, Colors::ControlDark}, {w.txtError, P::WindowText, Colors::Black},
    };
    for (const auto& [widget, role, colour] : rows) {
        SCOPED_TRACE(widget->objectName().toStdString());
        EXPECT_EQ(widget->palette().color(P::Active, role), rgb(colour));
    }
    // Generate's face is painted in its own colour, not the style's: at its
    // middle height left of the text it is ControlLight give or take the
    // face's shading, and unlike Start's default face
    const QImage generate = w.btn_Gen->grab().toImage();
    const QImage start = w.btnStart->grab().toImage();
    const QColor face = generate.pixelColor(6, generate.height() / 2);
    EXPECT_NEAR(face.red(), qRed(Colors::ControlLight), 6);
    EXPECT_NEAR(face.blue(), qBlue(Colors::ControlLight), 6);
    EXPECT_NE(face, start.pixelColor(6, start.height() / 2));

    // Generate's text stands at the bottom of its face (Start's in the middle)
    auto textRows = [](const QImage& image, QRgb ink) {
        int top = image.height(), bottom = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - qRed(ink)) + std::abs(c.green() - qGreen(ink)) +
                        std::abs(c.blue() - qBlue(ink)) <
                    120) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        return std::pair{top, image.height() - 1 - bottom};  // rows free above, below
    };
    const auto [aboveGenerate, belowGenerate] = textRows(generate, Colors::Blue);
    EXPECT_LT(belowGenerate, aboveGenerate);
    const auto [aboveStart, belowStart] = textRows(w.btnStart->grab().toImage(), Colors::Black);
    EXPECT_LE(std::abs(aboveStart - belowStart), 2);
}

TEST_F(Window, SelectorsHoldTheirItemsAndTakeNoNewOnes) {
    EXPECT_EQ(w.wpmComboBox->count(), 14);
    EXPECT_EQ(w.wpmComboBox->currentIndex(), 3);
    EXPECT_EQ(w.wpmComboBox->itemText(13), QStringLiteral("70"));
    EXPECT_EQ(w.wpmComboBox->maxVisibleItems(), 11);
    EXPECT_EQ(w.hzComboBox->count(), 10);
    EXPECT_EQ(w.hzComboBox->currentIndex(), 4);
    EXPECT_EQ(w.rndComboBox->count(), 7);
    EXPECT_EQ(w.rndComboBox->itemText(6), QStringLiteral("Words & Codes"));
    EXPECT_EQ(w.comComboBox->count(), 0);
    for (const QComboBox* combo : {w.wpmComboBox, w.hzComboBox, w.rndComboBox, w.comComboBox}) {
        EXPECT_TRUE(combo->isEditable());
    }
    for (const QComboBox* combo : {w.wpmComboBox, w.hzComboBox, w.rndComboBox}) {
        EXPECT_EQ(combo->insertPolicy(), QComboBox::NoInsert);
    }
    // the speed selector suggests items beginning with the typed text, the pitch selector nothing
    ASSERT_NE(w.wpmComboBox->completer(), nullptr);
    EXPECT_EQ(w.wpmComboBox->completer()->filterMode(), Qt::MatchStartsWith);
    EXPECT_EQ(w.wpmComboBox->completer()->completionMode(), QCompleter::PopupCompletion);
    EXPECT_EQ(w.hzComboBox->completer(), nullptr);
}

TEST_F(Window, PortListKeepsItsEntriesSorted) {
    w.comComboBox->addItems({QStringLiteral("ttyUSB0"), QStringLiteral("ttyACM0")});
    w.comComboBox->addItem(QStringLiteral("ttyS0"));
    w.comComboBox->insertItem(0, QStringLiteral("ttyUSB1"));
    QStringList items;
    for (int i = 0; i < w.comComboBox->count(); ++i) items << w.comComboBox->itemText(i);
    EXPECT_EQ(items, (QStringList{"ttyACM0", "ttyS0", "ttyUSB0", "ttyUSB1"}));
}

TEST_F(Window, FocusStartsOnGenerateAndTabFollowsTheTabIndices) {
    showActive();
    EXPECT_EQ(QApplication::focusWidget(), w.btn_Gen);

    const std::vector<const QWidget*> expected{
        w.btn_Gen,        w.btnStart,      w.btnStop,     w.btnCheck,   w.btnSwap,
        w.checkBoxShow,   w.checkBoxSpace, w.wpmComboBox, w.hzComboBox, w.rbRx,
        w.rbTx,           w.comComboBox,   w.btnSearch,   w.btnOpen,    w.rndComboBox,
        w.rndRichTextBox, w.inRichTextBox, w.btnClose,    w.btnTheme};
    const std::set<const QWidget*> named(expected.begin(), expected.end());
    std::vector<const QWidget*> chain;
    const QWidget* at = w.btn_Gen;
    do {
        if (named.count(at)) chain.push_back(at);
        at = at->nextInFocusChain();
    } while (at != w.btn_Gen && chain.size() <= expected.size());
    EXPECT_EQ(chain, expected);
}

TEST_F(Window, ReleasingTheWindowReleasesTheSerialPortFirst) {
    auto* window = new mainForm;
    EXPECT_EQ(window->serialPort, nullptr) << "the port is made at the first Open";
    ASSERT_TRUE(window->makeSerialPort());
    QPointer<QObject> port = dynamic_cast<QObject*>(window->serialPort);
    ASSERT_FALSE(port.isNull());
    EXPECT_EQ(port->parent(), window->components);
    delete window;
    EXPECT_TRUE(port.isNull());
}

// ---------------------------------------------------------------- exercise flow

TEST_F(Window, RxButtonsWalkThroughTheirStatesAndTheFocusFollows) {
    showActive();
    const std::vector<QWidget*> controls{w.btn_Gen,    w.btnStart,     w.btnStop,
                                         w.btnCheck,   w.checkBoxShow, w.wpmComboBox,
                                         w.hzComboBox, w.rndComboBox};
    struct Step {
        const char* name;
        QAbstractButton* press;
        std::vector<bool> enabled;  // in the order of `controls`
        const QWidget* focus;
    };
    const Step steps[] = {
        {"start", nullptr, {1, 0, 0, 0, 1, 1, 1, 1}, w.btn_Gen},
        {"Generate", w.btn_Gen, {0, 1, 0, 0, 0, 0, 0, 0}, w.btnStart},
        {"Start", w.btnStart, {0, 0, 1, 0, 0, 0, 0, 0}, w.inRichTextBox},
        {"Stop", w.btnStop, {1, 1, 0, 1, 1, 1, 1, 1}, w.inRichTextBox},
        {"Check", w.btnCheck, {1, 1, 0, 1, 1, 1, 1, 1}, w.inRichTextBox},
        {"Start again", w.btnStart, {0, 0, 1, 0, 0, 0, 0, 1}, w.inRichTextBox},  // kind unchanged
        {"Stop again", w.btnStop, {1, 1, 0, 1, 1, 1, 1, 1}, w.inRichTextBox},
        {"Generate again", w.btn_Gen, {0, 1, 0, 0, 0, 0, 0, 0}, w.btnStart},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // click() as from the keyboard: a mouse click would give the button the focus first
        if (step.press) step.press->click();
        std::vector<bool> enabled;
        for (const QWidget* control : controls) enabled.push_back(control->isEnabled());
        EXPECT_EQ(enabled, step.enabled);
        if (step.focus) {
            EXPECT_EQ(QApplication::focusWidget(), step.focus);
        }
    }
    EXPECT_TRUE(warnings.empty());
}

TEST_F(Window, GenerateShowsAsterisksUnlessShowTextIsChecked) {
    const QString hidden = QStringLiteral("***** ").repeated(50);
    const QRegularExpression groups(QStringLiteral("^([A-Z0-9/?=.,]{5} ){50}$"));

    click(w.btn_Gen);
    ASSERT_TRUE(w.rndText.has_value());
    EXPECT_TRUE(groups.match(*w.rndText).hasMatch()) << w.rndText->toStdString();
    EXPECT_EQ(w.rndRichTextBox->toPlainText(), hidden);
    EXPECT_TRUE(QFile::exists(work.file(QStringLiteral("deda.wav"))));
    // the check box is read only by the next Generate
    w.checkBoxShow->setEnabled(true);
    click(w.checkBoxShow);
    EXPECT_EQ(w.rndRichTextBox->toPlainText(), hidden);

    click(w.btnStart);
    click(w.btnStop);
    ASSERT_TRUE(w.checkBoxShow->isChecked());
    click(w.btn_Gen);
    EXPECT_EQ(w.rndRichTextBox->toPlainText(), *w.rndText);
    EXPECT_TRUE(groups.match(*w.rndText).hasMatch());
    click(w.checkBoxShow);  // unchecking shows the text still
    EXPECT_EQ(w.rndRichTextBox->toPlainText(), *w.rndText);
}

TEST_F(Window, GenerateInTransmissionModeShowsTheTextAndLeavesTheFocusInTheInputBox) {
    showActive();
    w.rbTx->click();
    click(w.btn_Gen);
    ASSERT_TRUE(w.rndText.has_value());
    EXPECT_EQ(w.rndRichTextBox->toPlainText(), *w.rndText);  // "Show text" is checked in Tx mode
    EXPECT_EQ(QApplication::focusWidget(), w.inRichTextBox);
    for (const QWidget* control :
         {static_cast<QWidget*>(w.btn_Gen), static_cast<QWidget*>(w.btnCheck),
          static_cast<QWidget*>(w.rndComboBox), static_cast<QWidget*>(w.btnStart)}) {
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    }
    for (const QWidget* control :
         {static_cast<QWidget*>(w.btnStop), static_cast<QWidget*>(w.wpmComboBox),
          static_cast<QWidget*>(w.hzComboBox), static_cast<QWidget*>(w.checkBoxShow)}) {
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    }
    EXPECT_TRUE(QFile::exists(work.file(QStringLiteral("deda.wav"))));
}

TEST_F(Window, SelectorsStoreTheirTablesValues) {
    for (int i = 0; i < 14; ++i) {
        w.wpmComboBox->setCurrentIndex(i);
        EXPECT_EQ(w.point_ms, Selectors::kSpeeds[static_cast<std::size_t>(i)].pointMs);
    }
    w.wpmComboBox->setCurrentText(QStringLiteral("45"));
    w.wpmComboBox->setCurrentIndex(w.wpmComboBox->findText(QStringLiteral("45")));
    EXPECT_EQ(w.point_ms, 27);
    w.wpmComboBox->setCurrentIndex(w.wpmComboBox->findText(QStringLiteral("17")));
    EXPECT_EQ(w.point_ms, 70);
    w.hzComboBox->setCurrentIndex(w.hzComboBox->findText(QStringLiteral("950")));
    EXPECT_EQ(w.frequency, 950);
    w.hzComboBox->setCurrentIndex(0);
    EXPECT_EQ(w.frequency, 500);
    w.rndComboBox->setCurrentIndex(6);
    EXPECT_EQ(w.rndGen, 6);
}

// A typed value that is no item used to give index -1 and read outside the
// tables; Enter used to add it as a new item.
TEST_F(Window, ATypedValueThatIsNoItemChangesNothing) {
    const std::tuple<QComboBox*, const char*, int> rows[] = {
        {w.wpmComboBox, "33", 14}, {w.hzComboBox, "720", 10}, {w.rndComboBox, "Letters", 7}};
    for (const auto& [combo, typed, count] : rows) {
        SCOPED_TRACE(typed);
        const QString before = combo->currentText();
        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo->lineEdit(), QString::fromLatin1(typed));
        QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(combo->count(), count);
        EXPECT_EQ(combo->currentText(), before);  // the field shows the item in effect again
    }
    EXPECT_EQ(w.point_ms, 60);
    EXPECT_EQ(w.frequency, 700);
    EXPECT_EQ(w.rndGen, 0);

    for (const int index : {-1, 14, 1000}) {
        w.wpmComboBox_SelectedIndexChanged(index);
        w.hzComboBox_SelectedIndexChanged(index);
        w.rndComboBox_SelectedIndexChanged(index);
    }
    w.hzComboBox_SelectedIndexChanged(10);
    w.rndComboBox_SelectedIndexChanged(7);
    EXPECT_EQ(w.point_ms, 60);
    EXPECT_EQ(w.frequency, 700);
    EXPECT_EQ(w.rndGen, 0);

    // typing an item's text selects that item
    w.wpmComboBox->lineEdit()->selectAll();
    QTest::keyClicks(w.wpmComboBox->lineEdit(), QStringLiteral("45"));
    QTest::keyClick(w.wpmComboBox->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(w.point_ms, 27);
    w.hzComboBox->lineEdit()->selectAll();
    QTest::keyClicks(w.hzComboBox->lineEdit(), QStringLiteral("900"));
    QTest::keyClick(w.hzComboBox->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(w.frequency, 900);
}

// A Generate whose file cannot be written used to fail silently and leave
// Start to play the old file under a new text.
TEST_F(Window, GenerateThatCannotWriteTellsTheUserAndKeepsTheLastExercise) {
    playExercise();
    type(QStringLiteral("#"));
    click(w.btnCheck);  // a mark in each box
    const QString exercise = *w.rndText;
    const QString wave = work.file(QStringLiteral("deda.wav"));
    const QByteArray waveBytes = readFile(wave);
    ASSERT_FALSE(waveBytes.isEmpty());
    const std::vector<QWidget*> controls{w.btn_Gen,    w.btnStart,     w.btnStop,
                                         w.btnCheck,   w.checkBoxShow, w.wpmComboBox,
                                         w.hzComboBox, w.rndComboBox};
    std::vector<bool> before;
    for (const QWidget* control : controls) before.push_back(control->isEnabled());

    {
        const FileSizeLimit full(4096);
        click(w.btn_Gen);
    }

    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].first, QStringLiteral("CW Morvik Trainer"));
    EXPECT_TRUE(warnings[0].second.contains(QStringLiteral("could not be saved as \"deda.wav\"")));
    EXPECT_TRUE(
        warnings[0].second.contains(QStringLiteral("File too large")))  // the system's reason
        << warnings[0].second.toStdString();
    EXPECT_TRUE(warnings[0].second.contains(QDir::toNativeSeparators(QDir::currentPath())));
    EXPECT_EQ(w.rndText, exercise);
    EXPECT_EQ(w.rndRichTextBox->toPlainText(), exercise);
    EXPECT_EQ(markAt(w.rndRichTextBox, 0), rgb(Colors::Lime));
    EXPECT_EQ(w.inRichTextBox->toPlainText(), QStringLiteral("#"));
    EXPECT_EQ(readFile(wave), waveBytes);
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"deda.wav"});
    std::vector<bool> after;
    for (const QWidget* control : controls) after.push_back(control->isEnabled());
    EXPECT_EQ(after, before);  // the played exercise can still be replayed, checked or replaced
}

TEST_F(Window, FirstGenerateThatCannotWriteLeavesStartDisabled) {
    {
        const FileSizeLimit full(4096);
        click(w.btn_Gen);
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_FALSE(w.rndText.has_value());
    EXPECT_TRUE(w.rndRichTextBox->toPlainText().isEmpty());
    EXPECT_FALSE(w.btnStart->isEnabled());
    EXPECT_FALSE(QFile::exists(work.file(QStringLiteral("deda.wav"))));
    for (const QWidget* control :
         {static_cast<QWidget*>(w.btn_Gen), static_cast<QWidget*>(w.checkBoxShow),
          static_cast<QWidget*>(w.wpmComboBox), static_cast<QWidget*>(w.hzComboBox),
          static_cast<QWidget*>(w.rndComboBox)}) {
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    }
    // the user can retry once the file can be written
    click(w.btn_Gen);
    EXPECT_TRUE(w.rndText.has_value());
    EXPECT_TRUE(w.btnStart->isEnabled());
}

// What the engine writes for an exercise text at a dot length and pitch.
QByteArray renderOf(const QString& text, int pointMs, int frequency) {
    const QByteArray bytes = text.toLatin1();
    SoundBld::Sound sound;
    if (!sound.Render(bytes.constData(), static_cast<std::int32_t>(bytes.size()), pointMs,
                      frequency)) {
        return {};
    }
    const std::vector<char> wav = WaveBld::wavBytes(
        sound.samples.data(), static_cast<std::int32_t>(sound.samples.size()), sound.sampleRate);
    return QByteArray(wav.data(), static_cast<qsizetype>(wav.size()));
}

// Two trainers in one folder share "deda.wav". The second one's Generate
// used to replace it, and the first one's Start then played the other
// exercise without a word, so its Check compared with a text never heard.
class TwoWindows : public Window {
protected:
    void SetUp() override {
        Window::SetUp();
        other.showWarning = [this](const QString& title, const QString& text) {
            otherWarnings.push_back({title, text});
        };
        // different kinds and pitches: the two exercises differ even when
        // both are made in the same second (the generator's seed)
        w.wpmComboBox->setCurrentIndex(0);  // 10 wpm: a dot of 120 ms
        w.hzComboBox->setCurrentIndex(0);   // 500 Hz
        other.rndComboBox->setCurrentIndex(2);
    }
    QByteArray wave() const { return readFile(work.file(QStringLiteral("deda.wav"))); }

    mainForm other;
    std::vector<std::pair<QString, QString>> otherWarnings;
};

TEST_F(TwoWindows, StartPlaysThisWindowsExerciseAgainWhenAnotherReplacedTheRecording) {
    showActive();
    playExercise();
    const QByteArray mine = wave();
    ASSERT_TRUE(mine == renderOf(*w.rndText, 120, 500));
    // settings chosen after Generate apply to the next Generate only
    w.wpmComboBox->setCurrentIndex(13);
    w.hzComboBox->setCurrentIndex(9);

    click(other.btn_Gen);
    ASSERT_TRUE(wave() != mine) << "the second window's Generate did not replace deda.wav";
    ASSERT_TRUE(warnings.empty());

    click(w.btnStart);
    EXPECT_TRUE(wave() == mine);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].second.contains(QStringLiteral("was replaced or removed")))
        << warnings[0].second.toStdString();
    EXPECT_TRUE(warnings[0].second.contains(QDir::toNativeSeparators(work.path())));
    // then Start's own steps, as always
    EXPECT_TRUE(w.btnStop->isEnabled());
    EXPECT_FALSE(w.btnStart->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), w.inRichTextBox);
    click(w.btnStop);

    // the file is this window's own now: nothing to make again, nothing to say
    click(w.btnStart);
    click(w.btnStop);
    EXPECT_EQ(warnings.size(), 1u);

    // each window keeps its own: the other's Start makes its exercise again
    // and says so; this one's makes its own again and says nothing more
    const QString others = *other.rndText;
    click(other.btnStart);
    EXPECT_TRUE(wave() == renderOf(others, 60, 700));
    EXPECT_EQ(otherWarnings.size(), 1u);
    click(other.btnStop);
    QFile::remove(work.file(QStringLiteral("deda.wav")));  // removed: made again too
    click(w.btnStart);
    EXPECT_TRUE(wave() == mine);
    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(w.btnStop->isEnabled());
}

TEST_F(TwoWindows, StartThatCannotMakeTheRecordingAgainSaysSoAndPlaysNothing) {
    playExercise();
    click(other.btn_Gen);
    const QByteArray others = wave();
    std::vector<bool> before;
    const std::vector<QWidget*> controls{w.btn_Gen,     w.btnStart,   w.btnStop,    w.btnCheck,
                                         w.wpmComboBox, w.hzComboBox, w.rndComboBox};
    for (const QWidget* control : controls) before.push_back(control->isEnabled());

    {
        const FileSizeLimit full(4096);
        click(w.btnStart);
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].second.contains(QStringLiteral("could not be made again")))
        << warnings[0].second.toStdString();
    EXPECT_TRUE(warnings[0].second.contains(QStringLiteral("File too large")));
    EXPECT_TRUE(wave() == others);  // untouched, and not played: Start did not run
    std::vector<bool> after;
    for (const QWidget* control : controls) after.push_back(control->isEnabled());
    EXPECT_EQ(after, before);

    // once the file can be written, Start makes it again and plays
    click(w.btnStart);
    EXPECT_TRUE(wave() == renderOf(*w.rndText, 120, 500));
    EXPECT_TRUE(w.btnStop->isEnabled());
}

// The program used to die of SIGXFSZ on a Generate under a file-size limit
// (ulimit -f), taking the typed text with it; the write must fail with its
// reason instead, which the window shows (above). The real program, started
// with the signal's default action, must set it to be ignored.
TEST(Program, IgnoresTheFileSizeSignalSoAWriteFailsWithItsReason) {
    const ScopedWorkDir work;
    QProcess trainer;
    trainer.setProgram(QStringLiteral(MORVIK_EXE));
    trainer.setArguments({QStringLiteral("-platform"), QStringLiteral("offscreen")});
    trainer.setChildProcessModifier([] {
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    trainer.start();
    ASSERT_TRUE(trainer.waitForStarted()) << MORVIK_EXE << " did not start";

    // SigIgn in /proc/PID/status: the ignored signals as a hexadecimal mask
    auto ignoresSigxfsz = [&] {
        QFile status(QStringLiteral("/proc/%1/status").arg(trainer.processId()));
        if (!status.open(QIODevice::ReadOnly)) return false;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("SigIgn:")) {
                return ((line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGXFSZ - 1)) & 1) != 0;
            }
        }
        return false;
    };
    QDeadlineTimer deadline(10000);
    bool ignored = false;
    while (!(ignored = ignoresSigxfsz()) && trainer.state() == QProcess::Running &&
           !deadline.hasExpired()) {
        QTest::qWait(20);
    }
    EXPECT_TRUE(ignored) << "the trainer leaves SIGXFSZ at its default action (end the program)";
    EXPECT_EQ(trainer.state(), QProcess::Running) << trainer.readAllStandardError().toStdString();
    trainer.kill();
    trainer.waitForFinished();
}

// ---------------------------------------------------------------- answer check

TEST_F(Window, CheckMarksMismatchesRedInTheAnswerAndLimeInTheExercise) {
    showActive();
    playExercise();
    const QString exercise = *w.rndText;
    QString answer = exercise.left(60).toLower();
    answer[3] = u'#';
    answer[20] = u'#';
    answer.insert(30, u'\n');
    type(answer);

    click(w.btnCheck);
    QString normalised = exercise.left(60);
    normalised[3] = u'#';
    normalised[20] = u'#';
    EXPECT_EQ(w.inRichTextBox->toPlainText(), normalised);
    EXPECT_EQ(w.rndRichTextBox->toPlainText(), exercise);  // no longer asterisks
    for (int i = 0; i < 300; ++i) {
        const bool wrong = i == 3 || i == 20;
        if (i < 60) {
            EXPECT_EQ(markAt(w.inRichTextBox, i), wrong ? rgb(Colors::Red) : QColor()) << i;
        }
        EXPECT_EQ(markAt(w.rndRichTextBox, i), wrong ? rgb(Colors::Lime) : QColor()) << i;
    }
    EXPECT_EQ(w.txtError->text(), QStringLiteral("2"));
    EXPECT_EQ(counterColour(w), rgb(Colors::Red));
    EXPECT_EQ(w.inRichTextBox->textCursor().position(), 60);

    // again: the same marks and count
    click(w.btnCheck);
    EXPECT_EQ(w.inRichTextBox->toPlainText(), normalised);
    EXPECT_EQ(markAt(w.inRichTextBox, 20), rgb(Colors::Red));
    EXPECT_EQ(markAt(w.inRichTextBox, 21), QColor());
    EXPECT_EQ(w.txtError->text(), QStringLiteral("2"));

    // Start resets the counter to a black 0; a new exercise comes without marks
    click(w.btnStart);
    EXPECT_EQ(w.txtError->text(), QStringLiteral("0"));
    EXPECT_EQ(counterColour(w), rgb(Colors::Black));
    click(w.btnStop);
    click(w.checkBoxShow);
    click(w.btn_Gen);
    EXPECT_TRUE(w.inRichTextBox->toPlainText().isEmpty());
    EXPECT_EQ(markAt(w.rndRichTextBox, 3), QColor());
    EXPECT_EQ(markAt(w.rndRichTextBox, 20), QColor());
    EXPECT_EQ(counterColour(w), rgb(Colors::Black));
}

TEST_F(Window, CheckWithAnEmptyAnswerShowsARedZeroAndTheExercise) {
    playExercise();
    click(w.btnCheck);
    EXPECT_EQ(w.txtError->text(), QStringLiteral("0"));
    EXPECT_EQ(counterColour(w), rgb(Colors::Red));
    EXPECT_EQ(w.rndRichTextBox->toPlainText(), *w.rndText);
    EXPECT_EQ(w.inRichTextBox->textCursor().position(), 0);
}

// Check before any exercise used to compare with a text that was not there.
TEST_F(Window, CheckBeforeAnyExerciseMarksNothing) {
    w.inRichTextBox->setPlainText(QStringLiteral("abc\ndef"));
    w.btnCheck_Click();  // reachable in Tx mode, where Check is enabled at once
    EXPECT_EQ(w.inRichTextBox->toPlainText(), QStringLiteral("ABCDEF"));
    EXPECT_TRUE(w.rndRichTextBox->toPlainText().isEmpty());
    EXPECT_EQ(markAt(w.inRichTextBox, 0), QColor());
    EXPECT_EQ(w.txtError->text(), QStringLiteral("0"));
    EXPECT_EQ(counterColour(w), rgb(Colors::Red));
}

TEST_F(Window, CheckIgnoresEveryKindOfLineBreakAndKeepsOtherCharactersInPlace) {
    w.rndText = QStringLiteral("ABCDE FGHIJ");
    // as the serial link appends it: CR LF, a lone CR, and a character outside the BMP
    w.inRichTextBox->insertPlainText(QString::fromUtf16(u"abc\r\nd\U0001F600 \rfghij"));
    w.btnCheck_Click();
    EXPECT_EQ(w.inRichTextBox->toPlainText(), QString::fromUtf16(u"ABCD\U0001F600 FGHIJ"));
    EXPECT_EQ(markAt(w.inRichTextBox, 4, 2), rgb(Colors::Red));
    EXPECT_EQ(markAt(w.inRichTextBox, 6), QColor());
    EXPECT_EQ(markAt(w.rndRichTextBox, 4), rgb(Colors::Lime));
    EXPECT_EQ(markAt(w.rndRichTextBox, 5), QColor());
    EXPECT_EQ(w.txtError->text(), QStringLiteral("1"));
    EXPECT_EQ(w.inRichTextBox->textCursor().position(), 12);
}

}  // namespace
