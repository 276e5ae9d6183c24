// Building the trainer window: every control from one layout table, the
// selectors' items, the window's own properties, the wiring of the handlers,
// and the release of the serial port with the window.
#include "mainform.h"

#include "clicklabel.h"
#include "colors.h"
#include "inputbox.h"
#include "portlink.h"
#include "preload.h"
#include "resultlabel.h"
#include "selectors.h"
#include "version.h"
#include "wave.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBackingStore>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleFactory>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// ---- layout units ----
// The layout is drawn in design units for a character cell of 8 x 16; the
// window runs at the standard scale, a cell of 6 x 13 device-independent
// pixels. Qt scales the whole window on a high-DPI screen; fonts keep their
// point sizes.
constexpr double kScaleX = 0.75;
constexpr double kScaleY = 0.8125;
constexpr int kClientWidth = 1003;  // design units
constexpr int kClientHeight = 561;

int scaleX(int units) { return static_cast<int>(std::lround(units * kScaleX)); }
int scaleY(int units) { return static_cast<int>(std::lround(units * kScaleY)); }

// ---- fonts ----
enum class Font { Window, F1, F2, F3, F4, F5, F6 };

struct FontSpec {
    const char* family;
    double points;
    bool bold;
    bool italic;
};

// Indexed by Font; Window is the application's default font (never set).
constexpr std::array<FontSpec, 7> kFonts{{
    {nullptr, 0, false, false},
    {"Microsoft Sans Serif", 10.2, false, false},
    {"Microsoft Sans Serif", 10.8, false, false},
    {"Microsoft Sans Serif", 12.0, false, false},
    {"Microsoft Sans Serif", 16.2, false, true},
    {"Microsoft Sans Serif", 7.8, false, false},
    {"Courier New", 13.8, true, false},  // fixed pitch
}};

// The layout's faces on Linux: metric-compatible replacements, so texts keep
// the widths the layout was drawn for. Named directly, not through a font
// substitution: a family the font list lacks makes Qt ask fontconfig for
// fallback faces first, at every face and script (a fifth of the window's
// start-up).
QString linuxFace(std::string_view family) {
    if (family == "Microsoft Sans Serif") return QStringLiteral("Liberation Sans");
    if (family == "Courier New") return QStringLiteral("Liberation Mono");
    return QString::fromLatin1(family);
}

QFont makeFont(Font code) {
    const FontSpec& face = kFonts[static_cast<std::size_t>(code)];
    QFont font(linuxFace(face.family));
    font.setPointSizeF(face.points);
    font.setBold(face.bold);
    font.setItalic(face.italic);
    if (code == Font::F6) {
        // The text boxes' font: a large pasted answer is laid out as one
        // paragraph after a check; Latin text needs no shaping, and skipping
        // it keeps that fast (other scripts are still shaped).
        font.setStyleStrategy(QFont::PreferNoShaping);
    } else {
        // The other controls show the program's own Latin texts, which the
        // face has every glyph of: no search for fallback faces (asking
        // fontconfig for them cost start-up about a millisecond a face and
        // script).
        font.setStyleStrategy(QFont::NoFontMerging);
    }
    return font;
}

// ---- the layout table ----
enum Flag : unsigned {
    Plain = 0,
    Hidden = 1u << 0,
    Disabled = 1u << 1,
    Checked = 1u << 2,
    Hand = 1u << 3,
    AutoSize = 1u << 4,  // labels, check and radio buttons fit their text; buttons grow to fit it
    TabStop = 1u << 5,   // takes the focus by Tab (tab index order)
};

// The widget class a field of the window points to.
template <auto Field>
using FieldType =
    std::remove_pointer_t<std::remove_reference_t<decltype(std::declval<mainForm&>().*Field)>>;

// Creates the control of the field `Field` under `parent` and stores it
// there: a widget of the field's type, or of a class derived from it.
template <auto Field, typename Widget = FieldType<Field>>
QWidget* make(mainForm& form, QWidget* parent) {
    auto* widget = new Widget(parent);
    form.*Field = widget;
    return widget;
}

struct ControlRow {
    QWidget* (*create)(mainForm&, QWidget*);
    const char* name;
    QWidget* mainForm::*parent;  // nullptr: the window
    const char* text;
    Font font;
    int x, y, width, height;  // design units
    QRgb fore, back;          // Colors::None: the default
    int tab;                  // tab index inside the parent
    unsigned flags;
};

#define CONTROL(field) &make<&mainForm::field>, #field
#define CONTROL_AS(field, type) &make<&mainForm::field, type>, #field

using namespace Colors;

// Containers first, each before its children; children in the order their
// container holds them. No two controls visible at the same time overlap.
// clang-format off
constexpr ControlRow kControls[] = {
    // control                  parent                       text                          font            x    y    w    h  fore   back         tab  flags
    {CONTROL(panelBoxes),       nullptr,                     "",                           Font::Window,  12, 117, 979, 364, None,  ControlDark,  25, Plain},
    {CONTROL(panelRichTextBox), &mainForm::panelBoxes,       "",                           Font::Window,   8,   3, 474, 354, None,  ControlDark,  22, Plain},
    {CONTROL(panelTextBox),     &mainForm::panelBoxes,       "",                           Font::Window, 497,   3, 474, 354, None,  ControlDark,  21, Plain},
    {CONTROL(panelButtons),     nullptr,                     "",                           Font::Window,  12, 487, 974,  42, None,  None,          0, Plain},

    // the input panel
    {CONTROL_AS(txtError, ResultLabel),        &mainForm::panelRichTextBox, "0",                          Font::F3,     380,   6,  23,  25, Black, None,         15, AutoSize},
    {CONTROL(lblErrors),        &mainForm::panelRichTextBox, "Errors:",                    Font::F3,     311,   6,  70,  25, None,  None,         14, AutoSize},
    {CONTROL_AS(inRichTextBox, InputBox), &mainForm::panelRichTextBox, "",                 Font::F6,       8,  53, 459, 271, Black, Info,          7, TabStop},
    {CONTROL(inLabel),          &mainForm::panelRichTextBox, "Enter text...",              Font::F3,      46,   6, 109,  25, Black, None,          4, AutoSize},

    // the control text panel
    {CONTROL(rndRichTextBox),   &mainForm::panelTextBox,     "",                           Font::F6,       7,  53, 459, 271, None,  Info,          6, TabStop},
    {CONTROL(ctrTxt),           &mainForm::panelTextBox,     "Control text:",              Font::F3,      51,   6, 117,  25, None,  None,          2, AutoSize},
    {CONTROL(rndComboBox),      &mainForm::panelTextBox,     "ABC & Numbers",              Font::F2,     179,   6, 248,  30, Black, Menu,          5, Hand | TabStop},

    // the command strip
    {CONTROL(checkBoxSpace),    &mainForm::panelButtons,     "Auto space",                 Font::F1,     670,   5, 115,  24, None,  None,          6, Checked | Hidden | Hand | AutoSize | TabStop},
    {CONTROL(checkBoxShow),     &mainForm::panelButtons,     "Show text",                  Font::F1,     670,   5, 104,  24, None,  None,          5, Hand | AutoSize | TabStop},
    {CONTROL(btn_Gen),          &mainForm::panelButtons,     "Generate",                   Font::F1,      25,   1,  88,  30, Blue,  ControlLight,  0, Hand | AutoSize | TabStop},
    {CONTROL(btnStart),         &mainForm::panelButtons,     "Start",                      Font::F1,     167,   1,  88,  30, Green, None,          1, Disabled | Hand | AutoSize | TabStop},
    {CONTROL(btnSwap),          &mainForm::panelButtons,     "<- Panels ->",               Font::F1,     824,   1, 112,  30, None,  None,          4, Hand | AutoSize | TabStop},
    {CONTROL(btnCheck),         &mainForm::panelButtons,     "Check",                      Font::F1,     452,   2,  88,  30, Blue,  None,          3, Disabled | Hand | AutoSize | TabStop},
    {CONTROL(btnStop),          &mainForm::panelButtons,     "Stop",                       Font::F1,     309,   1,  88,  30, Red,   None,          2, Disabled | Hand | AutoSize | TabStop},

    // the settings band, in the window's order
    {CONTROL(btnTheme),         nullptr,                     "",                           Font::F5,       0,   0,   5,   5, None,  ControlDark,  33, Hand | TabStop},
    {CONTROL(lblTX),            nullptr,                     "Control text transmission.", Font::F4,      66,  29, 335,  32, None,  None,         32, Hidden | AutoSize},
    {CONTROL(lblRx),            nullptr,                     "Control text reception.",    Font::F4,     597,  30, 293,  32, None,  None,         31, AutoSize},
    {CONTROL(lblMode),          nullptr,                     "Mode:",                      Font::F2,     452,  25,  64,  24, None,  None,         30, AutoSize},
    {CONTROL(rbTx),             nullptr,                     "Tx",                         Font::F2,     491,  55,  53,  28, Black, None,         11, Hand | AutoSize | TabStop},
    {CONTROL(lblPort),          nullptr,                     "Port:",                      Font::F2,     643,  37,  48,  24, None,  None,         29, Hidden | AutoSize},
    {CONTROL(rbRx),             nullptr,                     "Rx",                         Font::F2,     429,  55,  54,  28, Black, None,         10, Checked | Hand | AutoSize | TabStop},
    {CONTROL_AS(lblComMessage, ResultLabel),   nullptr,                     "click search...",            Font::F2,     807,  37, 124,  24, Black, None,         27, Hidden | AutoSize},
    {CONTROL(btnClose),         nullptr,                     "Close",                      Font::F1,     782,  79,  84,  30, Red,   None,         28, Hidden | Disabled | Hand | TabStop},
    {CONTROL(comComboBox),      nullptr,                     "",                           Font::F2,     699,  34, 102,  30, None,  Menu,         12, Hidden | Hand | TabStop},
    {CONTROL(lblAbout),         nullptr,                     "?",                          Font::F3,     969,   4,  23,  25, None,  None,         16, Hand | AutoSize},
    {CONTROL(btnOpen),          nullptr,                     "Open",                       Font::F1,     681,  79,  84,  30, Green, None,         15, Hidden | Disabled | Hand | TabStop},
    {CONTROL(btnSearch),        nullptr,                     "Search",                     Font::F1,     878,  79,  84,  30, Blue,  None,         13, Hidden | Hand | TabStop},
    {CONTROL(hzComboBox),       nullptr,                     "700",                        Font::F1,     275,  69,  67,  28, Black, Menu,          9, Hand | TabStop},
    {CONTROL(hzLabel),          nullptr,                     "Hz:",                        Font::F2,     230,  70,  38,  24, None,  None,         10, AutoSize},
    {CONTROL(wpmLabel),         nullptr,                     "Wpm:",                       Font::F2,      79,  70,  60,  24, Black, None,          8, AutoSize},
    {CONTROL(wpmComboBox),      nullptr,                     "20",                         Font::F1,     144,  69,  58,  28, Black, Menu,          8, Hand | TabStop},
};
// clang-format on

#undef CONTROL
#undef CONTROL_AS

// What assistive technology (a screen reader) calls each control, in the
// program's words, and what it adds where the name alone says too little.
// The other labels are read by their text. On Linux (AT-SPI) a selector's
// name is its text, and the name it is read with comes from the label that
// labels it: that label takes the name.
struct AccessibleRow {
    const char* control;
    const char* name;
    const char* description;  // "": none
    const char* label = "";   // the label next to a selector
};

constexpr AccessibleRow kAccessible[] = {
    {"wpmComboBox", "Speed in words per minute", "Applies from the next Generate.", "wpmLabel"},
    {"hzComboBox", "Pitch in hertz", "Applies from the next Generate.", "hzLabel"},
    {"rbRx", "Reception", "Listen to the exercise and type what you hear."},
    {"rbTx", "Transmission", "Key the exercise; the key decoder's text arrives in your copy."},
    {"comComboBox", "Serial port", "The key decoder's port; type a device path, then Enter.",
     "lblPort"},
    {"lblComMessage", "", "Port status"},  // read by its text, the status itself
    {"btnSearch", "Search ports", "Lists the serial ports."},
    {"btnOpen", "Open port", "Connects to the port picked in the list."},
    {"btnClose", "Close port", ""},
    {"lblAbout", "About", "The program's name, version and credits."},
    {"btnTheme", "Dark look", "Pressed again, restarts the trainer in its normal look."},
    {"inRichTextBox", "Your copy", "Type what you hear; Check compares it with the exercise."},
    {"txtError", "Errors: 0", "Mismatches found by the last Check."},
    {"rndComboBox", "Text kind", "Applies from the next Generate.", "ctrTxt"},
    {"rndRichTextBox", "Exercise text", "Hidden unless Show text was on at Generate."},
    {"btn_Gen", "Generate", "Makes a new exercise and its recording."},
    {"btnStart", "Start", "Plays the exercise."},
    {"btnStop", "Stop", "Stops playing."},
    {"btnCheck", "Check", "Compares your copy with the exercise and marks every mismatch."},
    {"btnSwap", "Swap panels", "Puts your copy and the exercise text on the other sides."},
    {"checkBoxShow", "Show text", "Shows the exercise text from the next Generate."},
    {"checkBoxSpace", "Auto space", "Keeps the single spaces the key decoder sends between words."},
};

// Room a button needs around its text, in pixels, when it grows to fit it:
// the command buttons' 16-pixel text line fits their 24-pixel height.
constexpr int kButtonPadX = 12;
constexpr int kButtonPadY = 4;

// Colours a control from its row, through its palette: text boxes and
// selectors take the text and base colours, buttons the button colours, the
// rest the window colours (labels, check and radio buttons show their
// container's background). A control with a back colour fills itself with
// it; for a button that is its face (see ButtonFaceStyle).
void applyColours(QWidget* widget, QRgb fore, QRgb back) {
    QPalette palette = widget->palette();
    const bool field = qobject_cast<QTextEdit*>(widget) || qobject_cast<QComboBox*>(widget);
    const bool button = qobject_cast<QPushButton*>(widget);
    if (fore != Colors::None) {
        // enabled only: a disabled control keeps the style's greyed text
        const auto role = field    ? QPalette::Text
                          : button ? QPalette::ButtonText
                                   : QPalette::WindowText;
        palette.setColor(QPalette::Active, role, QColor::fromRgba(fore));
        palette.setColor(QPalette::Inactive, role, QColor::fromRgba(fore));
    }
    if (back != Colors::None) {
        palette.setColor(field    ? QPalette::Base
                         : button ? QPalette::Button
                                  : QPalette::Window,
                         QColor::fromRgba(back));
        if (!field) widget->setAutoFillBackground(true);
    }
    widget->setPalette(palette);
}

// The size of a control at the standard scale; auto-size controls fit their text.
QSize controlSize(QWidget* widget, const ControlRow& row) {
    const QSize scaled(scaleX(row.width), scaleY(row.height));
    if (!(row.flags & AutoSize)) return scaled;
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        const QFontMetrics metrics(button->font());
        return scaled.expandedTo(QSize(metrics.horizontalAdvance(button->text()) + 2 * kButtonPadX,
                                       metrics.height() + 2 * kButtonPadY));
    }
    return widget->sizeHint();
}

// Draws a push button that has a back colour of its own (it fills itself
// with its Button colour: autoFillBackground) as that flat colour inside a
// plain frame, darker while pressed, instead of the style's shaded face,
// which would wash the colour out. Every other button is drawn by the base
// style unchanged.
class ButtonFaceStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_FrameFocusRect) {
            drawFocus(option, painter, widget);
            return;
        }
        if (element != PE_PanelButtonCommand || widget == nullptr ||
            !widget->autoFillBackground()) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const QRect frame = option->rect.adjusted(0, 0, -1, -1);
        painter->save();
        if (option->state & (State_Sunken | State_On)) {
            painter->fillRect(option->rect, option->palette.color(QPalette::Button).darker(115));
        }
        painter->setPen(QColor(0x70, 0x70, 0x70));
        painter->drawRect(frame);
        if (option->state & State_HasFocus) {
            painter->setPen(option->palette.color(QPalette::Highlight));
            painter->drawRect(frame.adjusted(1, 1, -1, -1));
            // too small for a frame inside (the theme button): its face a
            // shade darker, still a barely visible square of its own colour
            if (option->rect.width() < kSmallest || option->rect.height() < kSmallest) {
                painter->fillRect(option->rect,
                                  option->palette.color(QPalette::Button).darker(kSmallFocusShade));
            }
        }
        painter->restore();
    }

    // The keyboard focus as a solid line in the control's own text colour,
    // which stands out on every face and background of both looks (the base
    // style's faint tint hardly shows on grey or black).
    static void drawFocus(const QStyleOption* option, QPainter* painter, const QWidget* widget) {
        if (option->rect.width() < kSmallest || option->rect.height() < kSmallest) return;
        const bool button = qobject_cast<const QPushButton*>(widget) != nullptr;
        painter->save();
        painter->setPen(
            option->palette.color(button ? QPalette::ButtonText : QPalette::WindowText));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }
    static constexpr int kSmallest = 8;           // pixels: room for a focus line inside
    static constexpr int kSmallFocusShade = 125;  // QColor::darker's factor, in per cent

    // A button with the property kTextAtBottom set shows its text at the
    // bottom of its face, centred across.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (element == CE_PushButtonLabel && button != nullptr && widget != nullptr &&
            widget->property(kTextAtBottom).toBool()) {
            QStyleOptionButton bottom(*button);
            bottom.rect.setTop(
                std::max(bottom.rect.top(), bottom.rect.bottom() - button->fontMetrics.height()));
            QProxyStyle::drawControl(element, &bottom, painter, widget);
            return;
        }
        if (element == CE_PushButton && button != nullptr && (button->state & State_HasFocus)) {
            // The focus shows from the start, not only once Tab has been
            // pressed: Generate and Start move it themselves.
            QStyleOptionButton focused(*button);
            focused.state |= State_KeyboardFocusChange;
            QProxyStyle::drawControl(element, &focused, painter, widget);
            QStyleOptionFocusRect frame;
            frame.QStyleOption::operator=(focused);
            frame.rect = subElementRect(SE_PushButtonFocusRect, &focused, widget);
            drawFocus(&frame, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    static constexpr const char* kTextAtBottom = "morvikTextAtBottom";
};

// Sets the row's text, font and states on the control it describes.
void configure(QWidget* widget, const ControlRow& row) {
    widget->setObjectName(QString::fromLatin1(row.name));
    if (row.font != Font::Window) widget->setFont(makeFont(row.font));
    applyColours(widget, row.fore, row.back);
    if (row.flags & Hand) widget->setCursor(Qt::PointingHandCursor);
    if (!(row.flags & TabStop)) widget->setFocusPolicy(Qt::NoFocus);

    const QString text = QString::fromLatin1(row.text);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(text);
        button->setChecked(row.flags & Checked);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        combo->setCurrentText(text);  // editable since it was made
    } else if (auto* box = qobject_cast<QTextEdit*>(widget)) {
        box->setFrameStyle(QFrame::NoFrame);
        box->setAcceptRichText(false);  // pasted text arrives plain
        box->setTabChangesFocus(true);  // Tab moves on, as in the rest of the window
        box->setLineWrapMode(QTextEdit::WidgetWidth);
        box->setPlainText(text);
    }
    widget->setEnabled(!(row.flags & Disabled));
    widget->setGeometry(QRect(QPoint(scaleX(row.x), scaleY(row.y)), controlSize(widget, row)));
    if (row.flags & Hidden) widget->setHidden(true);
}

// A selector that takes no new items and shows the item in effect: text typed
// into its field selects the item with that text, and anything else is put
// back to the selected item when the field is left or Enter is pressed.
void keepToItems(QComboBox* combo) {
    const int index =
        combo->findText(combo->currentText(), Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (index >= 0) {
        combo->setCurrentIndex(index);
    } else if (combo->currentIndex() >= 0) {
        combo->setEditText(combo->itemText(combo->currentIndex()));
    }
}

// Selects the item whose text the field holds exactly, if any, and closes
// the field's suggestions.
void takeExactItem(QComboBox* combo) {
    const int index =
        combo->findText(combo->currentText(), Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (index < 0) return;
    combo->setCurrentIndex(index);
    if (QCompleter* suggest = combo->completer();
        suggest != nullptr && suggest->popup() != nullptr) {
        suggest->popup()->hide();
    }
}

void fillSelector(QComboBox* combo, const QStringList& items, int selected) {
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItems(items);
    combo->setCurrentIndex(selected);
}

// The containers by field, to follow a row up to the window.
constexpr std::pair<QWidget * mainForm::*, std::string_view> kContainers[] = {
    {&mainForm::panelBoxes, "panelBoxes"},
    {&mainForm::panelRichTextBox, "panelRichTextBox"},
    {&mainForm::panelTextBox, "panelTextBox"},
    {&mainForm::panelButtons, "panelButtons"},
};

std::size_t rowNamed(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kControls); ++i) {
        if (kControls[i].name == name) return i;
    }
    return std::size(kControls);
}

// The tab indices from the window down to a row: its place in the tab order.
std::vector<int> tabPath(std::size_t row) {
    std::vector<int> path;
    for (;;) {
        path.insert(path.begin(), kControls[row].tab);
        const auto parent = kControls[row].parent;
        if (parent == nullptr) return path;
        for (const auto& [field, name] : kContainers) {
            if (field == parent) row = rowNamed(name);
        }
    }
}

// The rows in the order their controls are made. Qt's tab order is the order
// in which a window's controls were created, so creating them by tab path
// gives the tab order of the layout: by tab index inside each container, a
// container being visited at its own index in its parent (a container sorts
// before its children, so it exists before them); rows with the same index
// keep table order.
std::vector<std::size_t> creationOrder() {
    std::vector<std::size_t> order(std::size(kControls));
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [](std::size_t a, std::size_t b) { return tabPath(a) < tabPath(b); });
    return order;
}

}  // namespace

void mainForm::startPreparing() { Preload::startFonts(); }

void mainForm::prepareApplication() {
    Preload::finishFonts();
    // The desktop matches the window (on Wayland, its app_id) to the menu
    // entry and its icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(MORVIK_APP_ID));
    // The layout is drawn left to right; Qt's -reverse option, or a
    // right-to-left language, would mirror it.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());
}

mainForm::mainForm(QWidget* parent) : QWidget(parent) {
    showWarning = [this](const QString& title, const QString& text) {
        QMessageBox::warning(this, title, text);
    };
    InitializeComponent();
}

// Releases the serial port (closing it when open) before the controls go
// with the base class.
mainForm::~mainForm() {
    if (iconDecoding.valid()) iconDecoding.wait();  // its icon's hand-over goes with the window
    if (framePages.valid()) framePages.wait();
    delete components;
    components = nullptr;
    serialPort = nullptr;
}

// The window icon (256 x 256 pixels, 7 million instructions to decode) is
// decoded on a second thread once the first frame has gone to the display:
// that frame does not show it, and on a machine with few free cores,
// decoding it beside the building of the window delayed the frame. The
// same thread then loads the player's libraries (Qt Multimedia and what it
// pulls in, 10 ms and more), so that the first Start does not wait for them.
bool mainForm::event(QEvent* event) {
    if (event->type() == QEvent::Show && !painted && !framePages.valid() && isWindow() &&
        QGuiApplication::platformName() == QLatin1String("xcb")) {
        prepareFirstFrame();
    }
    if (event->type() == QEvent::Paint && !painted) {
        painted = true;
        // after this turn of the event loop, which sends the frame
        QTimer::singleShot(0, this, &mainForm::afterFirstFrame);
    }
    return QWidget::event(event);
}

// The window's backing store (752 x 456 pixels, 1.4 MB) is new memory:
// the first paint, filling the background, took a page fault for each of
// its 335 pages (2.3 ms of the first frame on this machine's virtual
// cores). It is made now, as the first paint would make it, and its pages
// are mapped on a second thread while the window is mapped and the display
// answers with its first expose; what the first frame shows is unchanged.
// On X only: there the store has its image as soon as it has a size, while
// Qt 6.4's Wayland store makes its buffer at the first paint and crashes
// when asked for its image before.
void mainForm::prepareFirstFrame() {
    QBackingStore* store = backingStore();
    if (store == nullptr) return;
    store->resize(size());
    if (auto* image = dynamic_cast<QImage*>(store->paintDevice());
        image != nullptr && !image->isNull()) {
        // constBits: bits() could detach the image from the store's memory
        framePages =
            Preload::mapPages(image->constBits(), static_cast<std::size_t>(image->sizeInBytes()));
    }
}

void mainForm::afterFirstFrame() {
    iconDecoding = std::async(std::launch::async, [this] {
        const QImage image = Preload::icon();
        QMetaObject::invokeMethod(
            this, [this, image] { setWindowIcon(QIcon(QPixmap::fromImage(image))); },
            Qt::QueuedConnection);
        WaveBld::Wave::PreloadPlayer();
    });
}

void mainForm::InitializeComponent() {
    // Qt's line edit lays its empty text out in the application's font
    // before it takes its selector's font: made in the default font, the
    // four selectors' fields would load that font and look for its fallback
    // faces (4.6 million instructions) for text no control shows. While the
    // controls are made, the application's font is the command strip's.
    const QFont applicationFont = QApplication::font();
    QApplication::setFont(makeFont(Font::F1));

    // the component container, every control, the serial port in the container
    components = new QObject(this);
    std::array<QWidget*, std::size(kControls)> widgets{};
    for (const std::size_t i : creationOrder()) {
        const ControlRow& row = kControls[i];
        widgets[i] = row.create(*this, row.parent ? this->*row.parent : this);
        // a selector's field is made with it, so it follows it in the tab order;
        // its font first, so that the field is laid out once, in that font
        if (auto* combo = qobject_cast<QComboBox*>(widgets[i])) {
            if (row.font != Font::Window) combo->setFont(makeFont(row.font));
            combo->setEditable(true);
        }
    }

    QApplication::setFont(applicationFont);

    // each control's properties, from its row
    for (std::size_t i = 0; i < std::size(kControls); ++i) configure(widgets[i], kControls[i]);
    for (const AccessibleRow& row : kAccessible) {
        QWidget* widget = widgets.at(rowNamed(row.control));
        const QString name = QString::fromLatin1(row.name);
        const QString description = QString::fromLatin1(row.description);
        widget->setAccessibleName(name);
        widget->setAccessibleDescription(description);
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {  // its field is read on its own
            combo->lineEdit()->setAccessibleName(name);
            combo->lineEdit()->setAccessibleDescription(description);
        }
        if (*row.label != '\0') {
            auto* label = static_cast<QLabel*>(widgets.at(rowNamed(row.label)));
            label->setBuddy(widget);
            label->setAccessibleName(name);
        }
    }
    rndRichTextBox->setReadOnly(true);
    // a caret (the focus) that the arrow keys move through the exercise text
    rndRichTextBox->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                            Qt::TextSelectableByKeyboard);
    // buttons with a back colour of their own show it (also those the dark look colours)
    auto* faces = new ButtonFaceStyle(QApplication::style()->name());
    faces->setParent(this);
    // (and every button, check and radio button draws its focus through it)
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        button->setStyle(faces);
        // Enter presses the button with the focus, as Space does
        if (auto* push = qobject_cast<QPushButton*>(button)) push->setAutoDefault(true);
    }
    btn_Gen->setProperty(ButtonFaceStyle::kTextAtBottom, true);  // text aligned bottom centre

    // the selectors' items and their start items
    QStringList speeds;
    for (const auto& speed : Selectors::kSpeeds) speeds << QString::fromLatin1(speed.wpm);
    fillSelector(wpmComboBox, speeds, Selectors::kStartSpeed);
    wpmComboBox->setMaxVisibleItems(11);
    // the speed selector suggests the items that begin with what is typed:
    // the completer Qt gave its field on its list, set to do that (a new one
    // would cost as much again)
    QCompleter* suggest = wpmComboBox->completer();
    suggest->setCaseSensitivity(Qt::CaseSensitive);
    suggest->setCompletionMode(QCompleter::PopupCompletion);
    suggest->setFilterMode(Qt::MatchStartsWith);

    QStringList pitches;
    for (const auto& pitch : Selectors::kPitches) pitches << QString::fromLatin1(pitch.hz);
    fillSelector(hzComboBox, pitches, Selectors::kStartPitch);
    hzComboBox->setCompleter(nullptr);

    QStringList kinds;
    for (const char* kind : Selectors::kKinds) kinds << QString::fromLatin1(kind);
    fillSelector(rndComboBox, kinds, Selectors::kStartKind);
    rndComboBox->setCompleter(nullptr);

    // the port list: no suggestions, entries kept in ascending order however
    // they are added (the sorting is part of the list, not of its user). Qt's
    // own insertion on Enter orders entries its own way and would select a
    // neighbour of the typed name; the window adds a typed name itself.
    comComboBox->setCompleter(nullptr);
    comComboBox->setInsertPolicy(QComboBox::NoInsert);
    if (auto* ports = qobject_cast<QStandardItemModel*>(comComboBox->model())) {
        connect(ports, &QAbstractItemModel::rowsInserted, comComboBox, [ports] { ports->sort(0); });
    }

    // the window's own properties
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(Colors::ControlDark));
    palette.setColor(QPalette::Active, QPalette::WindowText, QColor::fromRgba(Colors::ControlText));
    palette.setColor(QPalette::Inactive, QPalette::WindowText,
                     QColor::fromRgba(Colors::ControlText));
    setPalette(palette);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::LeftToRight);  // whatever the application's direction
    const QSize clientSize(scaleX(kClientWidth), scaleY(kClientHeight));
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        // Qt 6.4 draws its own title bar on Wayland with a maximize button
        // whatever the window's hints, and a maximized window of a fixed size
        // breaks the protocol (Weston ends the program). Without an upper
        // bound the window starts at its size and survives a maximize: the
        // controls keep their places, the rest is the window's background.
        setMinimumSize(clientSize);
        resize(clientSize);
    } else {
        setFixedSize(clientSize);
    }
    // A fixed size: no maximize button (on Weston, maximizing a fixed-size Qt
    // window ends it with a protocol error) and no minimize button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    setWindowTitle(
        QStringLiteral("   CW Morvik Trainer  v%1").arg(QLatin1String(morvik::kShortVersion)));

    // the focus starts on the first control in tab order that can take it
    btn_Gen->setFocus();

    wireHandlers();
}

void mainForm::wireHandlers() {
    connect(hzComboBox, &QComboBox::currentIndexChanged, this,
            &mainForm::hzComboBox_SelectedIndexChanged);
    connect(wpmComboBox, &QComboBox::currentIndexChanged, this,
            &mainForm::wpmComboBox_SelectedIndexChanged);
    connect(rndComboBox, &QComboBox::currentIndexChanged, this,
            &mainForm::rndComboBox_SelectedIndexChanged);
    for (QComboBox* selector : {hzComboBox, wpmComboBox, rndComboBox}) {
        connect(selector->lineEdit(), &QLineEdit::editingFinished, selector,
                [selector] { keepToItems(selector); });
    }
    // A speed typed in full is taken at once and its suggestions close: a
    // click on Generate next generates, instead of only closing them (a
    // click outside the suggestions goes no further).
    connect(wpmComboBox->lineEdit(), &QLineEdit::textEdited, wpmComboBox, [combo = wpmComboBox] {
        // after the key's own handling, which shows the suggestions
        QMetaObject::invokeMethod(
            combo, [combo] { takeExactItem(combo); }, Qt::QueuedConnection);
    });
    connect(btn_Gen, &QPushButton::clicked, this, &mainForm::btn_Gen_Click);
    connect(btnStart, &QPushButton::clicked, this, &mainForm::btnStart_Click);
    connect(btnStop, &QPushButton::clicked, this, &mainForm::btnStop_Click);
    connect(btnCheck, &QPushButton::clicked, this, &mainForm::btnCheck_Click);
    connect(btnSwap, &QPushButton::clicked, this, &mainForm::btnSwap_Click);
    connect(btnTheme, &QPushButton::clicked, this, &mainForm::btnTheme_Click);
    connect(lblAbout, &ClickLabel::clicked, this, &mainForm::lblAbout_Click);
    // the port controls, the mode buttons and the port's own notifications
    wireLinkHandlers();
}
