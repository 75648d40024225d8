#pragma once
// A slider with an edit box beside it: the control most page settings use.
//
// The pair only carries the mechanics; what a position or a text means is
// the page's business, given as two handlers:
//
//   sliderMoved(position)  the user moved the slider (dragging reports every
//                          step, not only the release). Typically: convert,
//                          store in the scene, writeInteger/writeReal the
//                          shown value, repaint.
//   boxChanged(text)       the box text changed: typed by the user OR written
//                          by the page through writeBox/writeInteger/
//                          writeReal. Typically: parseInteger/parseReal,
//                          clamp to the typed range, setPosition, store,
//                          repaint. The box text is never rewritten here, so
//                          an out-of-range typed value stays visible.
//
// Because every write runs boxChanged exactly once, a page's refresh that
// writes its boxes also stores each value back as the box shows it: rounded
// to the shown precision and clamped to the box's range. Pages rely on this,
// so always write boxes through the pair, never with QLineEdit::setText.
//
// setRange and setPosition are quiet: they never run sliderMoved, as a
// program setting a trackbar never reports a scroll.
//
// Undo: what the user does to a pair is an edit of the scene history (see
// SceneHistory.h) named after the pair: a drag from press to release is one
// step, keys on the slider and typing in the box each merge into one step
// until another control is used (the box: until it loses the focus). Writes
// by the page are no edits of their own.
//
// Example (a 0..100 slider showing p / 10 with a typed range 0..10):
//
//     pair->setRange(0, 100);
//     pair->sliderMoved = [=](int p) {
//         scene().shadowLength = p / 10.0f;
//         pair->writeReal(scene().shadowLength);
//         repaintView();
//     };
//     pair->boxChanged = [=](const QString& text) {
//         double v = std::clamp(parseReal(text), 0.0, 10.0);
//         pair->setPosition(roundHalfAwayFromZero(v * 10));
//         scene().shadowLength = float(v);
//         repaintView();
//     };

#include <QObject>
#include <QString>

#include <functional>

class QLineEdit;
class QSlider;

namespace app {

// Number boxes take digits only (values never negative, read as integers);
// value boxes take any text (decimals, signed values).
enum class BoxKind { Number, Value };

// What the C library's atoi/atof accept, without their locale or overflow
// traps: leading blanks, an optional sign, digits up to the first other
// character (reals: a decimal point and an optional exponent as well). No
// digits gives 0; values beyond int are clamped to its ends.
int parseInteger(const QString& text);
double parseReal(const QString& text);

int roundHalfAwayFromZero(double value);

// While one exists, writing a box shows the text without running the box's
// handler: undo and redo refresh the pages to show restored values, which
// must not be stored back in their rounded, clamped form.
class QuietBoxWrites {
public:
    QuietBoxWrites();
    ~QuietBoxWrites();
    QuietBoxWrites(const QuietBoxWrites&) = delete;
    QuietBoxWrites& operator=(const QuietBoxWrites&) = delete;
    static bool active();
};

// The boxes' display formats: "%i" and "%2.2f".
QString formatInteger(int value);
QString formatReal(double value);

class SliderBoxPair : public QObject {
    Q_OBJECT

public:
    // Takes the two controls as they are (the page lays them out) and gives
    // the box its kind's input rule.
    SliderBoxPair(QSlider* slider, QLineEdit* box, BoxKind kind, QObject* parent = nullptr);

    QSlider* slider() const { return m_slider; }
    QLineEdit* box() const { return m_box; }
    BoxKind kind() const { return m_kind; }

    std::function<void(int position)> sliderMoved;
    std::function<void(const QString& text)> boxChanged;

    void setRange(int minimum, int maximum);
    // The slider keeps its own range: a position outside it stops at the end.
    void setPosition(int position);
    int position() const;
    int minimum() const;
    int maximum() const;

    void writeBox(const QString& text);
    void writeInteger(int value) { writeBox(formatInteger(value)); }
    void writeReal(double value) { writeBox(formatReal(value)); }
    QString boxText() const;

    void setEnabled(bool enabled);

    // The name of its undo steps ("Camera: Distance").
    void setEditLabel(const QString& label) { m_label = label; }
    QString editLabel() const { return m_label; }

private:
    void onSliderValue(int position);
    void onBoxEdited(const QString& text);
    void onBoxTyped(const QString& text);

    QSlider* m_slider;
    QLineEdit* m_box;
    BoxKind m_kind;
    QString m_label;
    bool m_dragging = false;
};

}  // namespace app
