// The trainer's one window.
//
// Three bands, top to bottom:
//   1. the settings band on the window itself: speed (wpmComboBox) and pitch
//      (hzComboBox) selectors, the Rx/Tx radio buttons with the mode caption,
//      the serial port controls (Tx only), the about label "?" and the tiny
//      theme button in the top left corner;
//   2. panelBoxes with two side-by-side panels: panelRichTextBox (the input
//      box inRichTextBox and the error counter txtError) and panelTextBox
//      (the control text box rndRichTextBox and the kind selector rndComboBox);
//   3. panelButtons: Generate, Start, Stop, Check, "Show text"/"Auto space"
//      and the panel swap button.
//
// Data flow: the selectors set point_ms, frequency and rndGen; Generate has a
// RandomText::RndText compose the exercise and render it to "deda.wav" and
// keeps the text in rndText; Start/Stop play and stop that file through
// WaveBld::Wave; Check compares the input box with rndText (answercheck.h)
// and marks the mismatches. In Tx mode the key decoder's serial port appends
// what it receives to the input box instead.
//
// The handlers keep the names <control>_<Event> and set control states in a
// fixed order; the logic they call lives in engine/, text/, serial/ and the
// pure helpers of this folder.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <future>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTextEdit;

namespace Serial {
class Port;
class PortModule;
class ChunkBatcher;
}  // namespace Serial

class ClickLabel;

class mainForm : public QWidget {
    Q_OBJECT

public:
    explicit mainForm(QWidget* parent = nullptr);
    ~mainForm() override;

    // Starts, on a second thread, the start-up work that needs no
    // QApplication (fontconfig's configuration and font list), so that it
    // runs while Qt connects to the display. Call before creating the
    // QApplication; prepareApplication waits for it.
    static void startPreparing();

    // The application-wide look the window is drawn for, independent of the
    // desktop: the Fusion style with its own palette. Call once after
    // creating the QApplication; it waits for startPreparing's work.
    static void prepareApplication();

    // ---- window data ----
    std::int32_t rndGen = 0;         // text kind 0..6
    std::optional<QString> rndText;  // the current exercise text; none before Generate
    std::int32_t point_ms = 60;      // dot length, ms
    std::int32_t frequency = 700;    // pitch, Hz
    QString rxData;                  // the last chunk read from the serial port
    std::int32_t theme = 0;          // 0 start look, 1 dark look
    std::int32_t swp = 1;            // 1 start arrangement, 0 swapped
    const std::int32_t len = 366;    // pixels each panel moves on a swap

    // Shows a warning to the user (title, text) and returns when it is
    // closed: a modal message box; replaceable in tests.
    std::function<void(const QString&, const QString&)> showWarning;

    // Starts the new instance on a restart (program, arguments); replaceable
    // in tests. Returns whether it started.
    std::function<bool(const QString&, const QStringList&)> restarter;
    // The command line to restart with, as the program received it (Qt takes
    // its own options, such as -platform, out of QCoreApplication::arguments()).
    // Unset: QCoreApplication::arguments() without the program name.
    std::optional<QStringList> restartArguments;

    // ---- controls (owned by the window through Qt parents) ----
    QObject* components = nullptr;  // owns the serial port
    // made at the first Open (the serial port module is loaded then)
    Serial::Port* serialPort = nullptr;

    // settings band
    QLabel* wpmLabel = nullptr;
    QComboBox* wpmComboBox = nullptr;
    QLabel* hzLabel = nullptr;
    QComboBox* hzComboBox = nullptr;
    QLabel* lblMode = nullptr;
    QRadioButton* rbRx = nullptr;
    QRadioButton* rbTx = nullptr;
    QLabel* lblRx = nullptr;
    QLabel* lblTX = nullptr;
    QLabel* lblPort = nullptr;
    QComboBox* comComboBox = nullptr;
    QLabel* lblComMessage = nullptr;
    QPushButton* btnOpen = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnSearch = nullptr;
    ClickLabel* lblAbout = nullptr;
    QPushButton* btnTheme = nullptr;

    // text panels
    QWidget* panelBoxes = nullptr;
    QWidget* panelRichTextBox = nullptr;
    QWidget* panelTextBox = nullptr;
    QLabel* inLabel = nullptr;
    QLabel* lblErrors = nullptr;
    QLabel* txtError = nullptr;
    QTextEdit* inRichTextBox = nullptr;
    QLabel* ctrTxt = nullptr;
    QComboBox* rndComboBox = nullptr;
    QTextEdit* rndRichTextBox = nullptr;

    // command strip
    QWidget* panelButtons = nullptr;
    QPushButton* btn_Gen = nullptr;
    QPushButton* btnStart = nullptr;
    QPushButton* btnStop = nullptr;
    QPushButton* btnCheck = nullptr;
    QPushButton* btnSwap = nullptr;
    QCheckBox* checkBoxShow = nullptr;
    QCheckBox* checkBoxSpace = nullptr;

    // ---- handlers ----
    // exercise flow
    void wpmComboBox_SelectedIndexChanged(int index);
    void hzComboBox_SelectedIndexChanged(int index);
    void rndComboBox_SelectedIndexChanged(int index);
    void btn_Gen_Click();
    void btnStart_Click();
    void btnStop_Click();
    // answer checking
    void btnCheck_Click();
    // appearance
    void btnSwap_Click();
    void btnTheme_Click();
    void lblAbout_Click();
    // serial port
    void btnSearch_Click();
    void comComboBox_SelectedIndexChanged(int index);
    void btnOpen_Click();
    void btnClose_Click_1();
    void ClosePort();
    Serial::PortModule* portModule();  // loads the serial port module, or says why not
    bool makeSerialPort();             // the port, at the first Open
    // modes and reception
    void rbRx_CheckedChanged(bool checked);
    void rbTx_CheckedChanged(bool checked);
    void serialPort_DataReceived(const QString& chunk);
    void SetTextCallback();

protected:
    bool event(QEvent* event) override;

private:
    void afterFirstFrame();          // the icon and the player's libraries, beside
    bool painted = false;            // the first paint has come
    std::future<void> iconDecoding;  // the window icon, decoded after the first frame
    std::future<void> framePages;    // the first frame's memory, mapped beside the show
    void prepareFirstFrame();
    void InitializeComponent();
    void wireHandlers();      // attaches every handler, after all initial values
    void wireLinkHandlers();  // the serial port's and the modes' part of wireHandlers
    bool txLayout = false;    // the Tx steps ran last: which mode the window is laid out for

    // "deda.wav" as this window's last write left it: another trainer in the
    // same folder may replace the file, and Start must not play that one.
    struct FileStamp {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;  // a file replaced by rename is a new inode
        std::int64_t size = 0;
        std::int64_t modifiedNs = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static std::optional<FileStamp> stampOf(const char* path);  // none when unreadable
    std::optional<FileStamp> waveStamp;
    std::int32_t wavePointMs = 0;  // what rndText was rendered with at its Generate
    std::int32_t waveFrequency = 0;
    bool toldWaveReplaced = false;              // the user has been told once
    bool playerReady();                         // Start's check; loads the player
    bool ownRecordingReady();                   // Start's check; remakes a replaced recording
    Serial::ChunkBatcher* rxBatcher = nullptr;  // received text on its way into the input box
    void applyDarkLook();
    void restartProgram();  // the theme button's second click
};
