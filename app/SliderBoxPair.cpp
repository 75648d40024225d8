/*
 * Ties a slider and a text box to one setting and turns their changes into undoable edits, with
 * the number parsing and formatting such boxes need. User input goes through onSliderValue() or
 * onBoxTyped(), which open a SceneEdit around the owner's sliderMoved or boxChanged handler.
 * Writes from code take other paths: setRange() and setPosition() are silent, while writeBox()
 * runs boxChanged without opening an edit, unless a QuietBoxWrites object is alive.
 */
#include "SliderBoxPair.h"

#include "SceneHistory.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSlider>

#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace app {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The accepted prefix of `s` from `i` on: [sign] digits [. digits] [e [sign] digits],
// with at least one digit in the mantissa; empty when there is none.
std::string realPrefix(const std::string& s, size_t i)
{
    const size_t start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < s.size() && isDigit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return {};
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        // An exponent counts only when digits follow: "2e+" gives "2", while "2e+3" is taken
        // whole.
        if (j < s.size() && isDigit(s[j])) {
            while (j < s.size() && isDigit(s[j]))
                ++j;
            i = j;
        }
    }
    return s.substr(start, i - start);
}

// A count and not a flag, so that nested QuietBoxWrites objects keep writes quiet until the last
// one is gone.
int g_quietWrites = 0;

size_t skipBlanks(const std::string& s)
{
    size_t i = 0;
    while (i < s.size() && isBlank(s[i]))
        ++i;
    return i;
}

}  // namespace

// Reads leading blanks, a sign and digits, and stops at the first other character: " -12mm" gives
// -12, and text without a number gives 0.
int parseInteger(const QString& text)
{
    const std::string s = text.toStdString();
    size_t i = skipBlanks(s);
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    long long value = 0;
    for (; i < s.size() && isDigit(s[i]); ++i) {
        value = value * 10 + (s[i] - '0');
        // The cap is one above INT_MAX so that negating it lands exactly on INT_MIN; without a
        // minus sign it is cut to INT_MAX below.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;   // saturates; further digits change nothing
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

double parseReal(const QString& text)
{
    const std::string s = text.toStdString();
    std::string prefix = realPrefix(s, skipBlanks(s));
    if (prefix.empty())
        return 0;
    const bool negative = prefix[0] == '-';
    // from_chars() does not accept a leading plus, so the sign is taken off here and applied at
    // the end.
    if (prefix[0] == '+' || prefix[0] == '-')
        prefix.erase(0, 1);
    double value = 0;
    const auto result = std::from_chars(prefix.data(), prefix.data() + prefix.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Beyond the range of double: a negative exponent made it too small
        // (0), anything else too large (the largest value).
        const bool tiny = prefix.find("e-") != std::string::npos || prefix.find("E-") != std::string::npos;
        value = tiny ? 0 : std::numeric_limits<double>::max();
    }
    return negative ? -value : value;
}

// 2.5 becomes 3 and -2.5 becomes -3. The limits are tested before the cast, because casting a
// double outside the range of int is undefined.
int roundHalfAwayFromZero(double value)
{
    const double r = std::round(value);
    if (r >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (r <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(r);
}

QuietBoxWrites::QuietBoxWrites() { ++g_quietWrites; }
QuietBoxWrites::~QuietBoxWrites() { --g_quietWrites; }
bool QuietBoxWrites::active() { return g_quietWrites > 0; }

QString formatInteger(int value) { return QString::asprintf("%i", value); }
QString formatReal(double value) { return QString::asprintf("%2.2f", value); }

SliderBoxPair::SliderBoxPair(QSlider* slider, QLineEdit* box, BoxKind kind, QObject* parent)
    : QObject(parent), m_slider(slider), m_box(box), m_kind(kind)
{
    m_slider->setOrientation(Qt::Horizontal);
    m_slider->setTracking(true);
    if (kind == BoxKind::Number)
        m_box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_box));
    connect(m_slider, &QSlider::valueChanged, this, &SliderBoxPair::onSliderValue);
    // textEdited, not textChanged: programmatic writes run the handler from
    // writeBox, exactly once, even when the text does not change.
    connect(m_box, &QLineEdit::textEdited, this, &SliderBoxPair::onBoxTyped);

    // A drag is one edit from press to release.
    connect(m_slider, &QSlider::sliderPressed, this, [this] {
        // m_dragging pairs each begin() with one end(), so a repeated press or a lone release
        // cannot unbalance the history's nesting depth.
        if (SceneHistory* history = sceneHistory(); history && !m_dragging) {
            m_dragging = true;
            history->begin(m_label);
        }
    });
    connect(m_slider, &QSlider::sliderReleased, this, [this] {
        if (SceneHistory* history = sceneHistory(); history && std::exchange(m_dragging, false))
            history->end();
    });
    connect(m_box, &QLineEdit::editingFinished, this, [] {
        // Leaving the box or pressing Enter ends the typing session, so later typing becomes a
        // step of its own.
        if (SceneHistory* history = sceneHistory())
            history->breakMerge();
    });
}

void SliderBoxPair::setRange(int minimum, int maximum)
{
    // A narrower range can move the slider's value; blocked signals keep that from reaching
    // sliderMoved as if the user had done it.
    const QSignalBlocker quiet(m_slider);
    m_slider->setRange(minimum, maximum);
}

void SliderBoxPair::setPosition(int position)
{
    const QSignalBlocker quiet(m_slider);
    m_slider->setValue(position);
}

int SliderBoxPair::position() const { return m_slider->value(); }
int SliderBoxPair::minimum() const { return m_slider->minimum(); }
int SliderBoxPair::maximum() const { return m_slider->maximum(); }

// The block ends before the handler runs, so only setText() itself is silenced. Under
// QuietBoxWrites the text is shown but not stored back.
void SliderBoxPair::writeBox(const QString& text)
{
    {
        const QSignalBlocker quiet(m_box);
        m_box->setText(text);
    }
    if (!QuietBoxWrites::active())
        onBoxEdited(text);
}

QString SliderBoxPair::boxText() const { return m_box->text(); }

void SliderBoxPair::setEnabled(bool enabled)
{
    m_slider->setEnabled(enabled);
    m_box->setEnabled(enabled);
}

void SliderBoxPair::onSliderValue(int position)
{
    // Inside a drag this joins the drag's edit; keys on the slider merge.
    const SceneEdit edit(m_label, m_slider);
    if (sliderMoved)
        sliderMoved(position);
}

void SliderBoxPair::onBoxTyped(const QString& text)
{
    // The box is the merge key, so successive keystrokes join into one step but do not merge with
    // key presses on the slider, which use the slider as their key. The edit must outlive the
    // handler call to record what it changed.
    const SceneEdit edit(m_label, m_box);
    onBoxEdited(text);
}

void SliderBoxPair::onBoxEdited(const QString& text)
{
    if (boxChanged)
        boxChanged(text);
}

}  // namespace app
