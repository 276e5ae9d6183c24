// The result labels' accessibility: a notification with a text interface.
#include "resultlabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QRect>

namespace {

class ResultAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ResultAccessible(QLabel* label)
        : QAccessibleWidget(label, QAccessible::Notification) {}

    QLabel* label() const { return static_cast<QLabel*>(object()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const QString name = label()->accessibleName();
            return name.isEmpty() ? label()->text() : name;
        }
        if (t == QAccessible::Value) return label()->text();
        return QAccessibleWidget::text(t);
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // ---- the text interface: read-only text, no selection, no caret ----
    void selection(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override {
        const QString all = label()->text();
        if (startOffset < 0) startOffset = 0;
        if (endOffset < 0 || endOffset > all.size()) endOffset = static_cast<int>(all.size());
        return startOffset < endOffset ? all.mid(startOffset, endOffset - startOffset) : QString();
    }
    int characterCount() const override { return static_cast<int>(label()->text().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = offset;
        *endOffset = offset;
        return {};
    }
};

QAccessibleInterface* resultFactory(const QString& key, QObject* object) {
    if (key == QLatin1String("ResultLabel")) {
        if (auto* label = qobject_cast<ResultLabel*>(object)) return new ResultAccessible(label);
    }
    return nullptr;
}

const bool installed = (QAccessible::installFactory(resultFactory), true);

}  // namespace

void ResultLabel::announce() {
    if (!isVisible()) return;
    // Shown anew in one go: nothing flickers, and AT-SPI reports the
    // notification as showing, which Orca speaks.
    setUpdatesEnabled(false);
    hide();
    show();
    setUpdatesEnabled(true);
}

void announce(QLabel* label) {
    if (auto* result = qobject_cast<ResultLabel*>(label)) result->announce();
}
