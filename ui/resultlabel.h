// A label whose changes a screen reader announces: the port status line and
// the error counter.
#pragma once

#include <QLabel>

// Read by assistive technology as a notification holding the label's text
// (with a text interface, so the text itself can be read and reviewed), and
// announced when the window calls announce(): the label is shown anew,
// which a screen reader (Orca) speaks for a notification, whichever control
// has the focus. Its name is its accessible name when it has one, else its
// text.
class ResultLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

    // Has the screen reader speak the label now, if it is shown.
    void announce();
};

// Calls announce() when `label` is a ResultLabel.
void announce(QLabel* label);
