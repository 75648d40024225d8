/*
 * Builds the rows of a tab page and runs the page's creation. ensureCreated makes the column
 * layout, lets the subclass add its groups, then asks for the first refresh. A ControlGroup is a
 * light handle on one container and its grid: it can be copied and dropped while the widgets live
 * on as children of the container. Check boxes and colour buttons also report a user's action to
 * the scene history, whereas plain buttons do not. The colour helpers convert between the scene's
 * floats and the buttons' bytes.
 */
#include "TabPage.h"

#include "AppServices.h"
#include "SceneHistory.h"
#include "widgets/CColorButton.h"
#include "widgets/CColourPopup.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace app {
namespace {

const char* const ControlIdProperty = "controlId";

// Boxes show at most about eight characters ("-1000.00", "8192").
constexpr int BoxCharacters = 8;

}  // namespace

// A negative id, the default of most add methods, leaves the control untagged; zero counts as a
// real id.
void setControlId(QWidget* control, int id)
{
    if (control && id >= 0)
        control->setProperty(ControlIdProperty, id);
}

int controlIdOf(const QWidget* control)
{
    const QVariant v = control ? control->property(ControlIdProperty) : QVariant();
    return v.isValid() ? v.toInt() : -1;
}

// The cast cuts the fraction off: 0.5 x 255 = 127.5 becomes byte 127, and 1.0 becomes 255. Nothing
// is clamped here, so the channels must already lie in 0..1.
ColourRef packColour(const float rgb[3])
{
    return colourFromRgb(int(rgb[0] * 255), int(rgb[1] * 255), int(rgb[2] * 255));
}

// Byte 255 comes back as 1.0 and byte 128 as about 0.50196, which packColour turns into 255 and
// 128 again. Three floats are written, so a fourth channel behind them keeps its value.
void unpackColour(ColourRef colour, float rgb[3])
{
    rgb[0] = float(redOf(colour)) * 0.003921569f;
    rgb[1] = float(greenOf(colour)) * 0.003921569f;
    rgb[2] = float(blueOf(colour)) * 0.003921569f;
}

void showColour(CColorButton* button, const float rgb[3], ColourRef automaticColour)
{
    button->setAutomaticText(QStringLiteral("Default"));
    button->setAutomaticColour(automaticColour);
    button->setColour(packColour(rgb));
}

// Relies on showColour having given the button its automatic colour at an earlier refresh.
ColourRef chosenColour(ColourRef reported, const CColorButton* button)
{
    return reported == COLOUR_AUTOMATIC ? button->automaticColour() : reported;
}

// An ampersand marks the shortcut key in a Qt label and has no place in an undo text. The
// container of addPlainRows() is no QGroupBox, so the cast gives null and the control's name
// stands alone, as it does for an empty title.
QString ControlGroup::editLabel(const QString& control) const
{
    QString name = control;
    name.remove(QLatin1Char('&'));
    if (const auto* box = qobject_cast<const QGroupBox*>(m_box); box && !box->title().isEmpty())
        return box->title() + QStringLiteral(": ") + name;
    return name;
}

int ControlGroup::nextRow() const
{
    // rowCount() is at least 1 even for an empty grid.
    return m_grid->count() == 0 ? 0 : m_grid->rowCount();
}

SliderBoxPair* ControlGroup::addPair(const QString& label, BoxKind kind, int sliderId, int boxId)
{
    // Read once, before anything is added: with the label already in the grid, nextRow() would
    // name the row below.
    const int row = nextRow();
    auto* slider = new QSlider(Qt::Horizontal, m_box);
    auto* edit = new QLineEdit(m_box);
    edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * BoxCharacters + 12);
    setControlId(slider, sliderId);
    setControlId(edit, boxId);
    m_grid->addWidget(new QLabel(label, m_box), row, 0);
    m_grid->addWidget(slider, row, 1);
    m_grid->addWidget(edit, row, 2);
    auto* pair = new SliderBoxPair(slider, edit, kind, m_box);
    pair->setEditLabel(editLabel(label));
    return pair;
}

QCheckBox* ControlGroup::addCheckBox(const QString& text, int id)
{
    auto* check = new QCheckBox(text, m_box);
    setControlId(check, id);
    // Connected before the page's own handler, so the edit opens before the
    // change and closes after it.
    QObject::connect(check, &QCheckBox::clicked, check, [label = editLabel(text)] {
        if (SceneHistory* history = sceneHistory())
            history->touch(label);
    });
    m_grid->addWidget(check, nextRow(), 0, 1, 3);
    return check;
}

QPushButton* ControlGroup::addButton(const QString& text, int id)
{
    auto* button = new QPushButton(text, m_box);
    setControlId(button, id);
    m_grid->addWidget(button, nextRow(), 0, 1, 3, Qt::AlignLeft);
    return button;
}

std::pair<QPushButton*, QPushButton*> ControlGroup::addButtons(const QString& first, int firstId,
                                                              const QString& second, int secondId)
{
    const int row = nextRow();
    auto* a = new QPushButton(first, m_box);
    auto* b = new QPushButton(second, m_box);
    setControlId(a, firstId);
    setControlId(b, secondId);
    // Made without a parent, because addLayout hands the layout to the grid; the two buttons
    // belong to the container.
    auto* pair = new QHBoxLayout;
    pair->addWidget(a);
    pair->addWidget(b);
    m_grid->addLayout(pair, row, 0, 1, 3);
    return {a, b};
}

CColorButton* ControlGroup::addColourButton(const QString& label, int id)
{
    const int row = nextRow();
    auto* button = new CColorButton(m_box);
    setControlId(button, id);
    // Qt runs slots in the order of connection, so the history hears of the edit before the page's
    // handler, connected later, stores the colour.
    QObject::connect(button, &CColorButton::selEndOk, button, [label = editLabel(label)] {
        if (SceneHistory* history = sceneHistory())
            history->touch(label);
    });
    m_grid->addWidget(new QLabel(label, m_box), row, 0);
    m_grid->addWidget(button, row, 1, 1, 2, Qt::AlignLeft);
    return button;
}

QLabel* ControlGroup::addText(const QString& label, int id)
{
    const int row = nextRow();
    auto* text = new QLabel(m_box);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setControlId(text, id);
    m_grid->addWidget(new QLabel(label, m_box), row, 0);
    m_grid->addWidget(text, row, 1, 1, 2);
    return text;
}

void ControlGroup::addWide(QWidget* widget)
{
    // The container becomes the owner and deletes the widget with itself.
    widget->setParent(m_box);
    m_grid->addWidget(widget, nextRow(), 0, 1, 3);
}

}  // namespace app

TabPage::TabPage(const QString& caption, QWidget* parent) : QWidget(parent), m_caption(caption) {}

// The order matters: addGroup needs m_column, the stretch must come after the groups to push them
// up, and m_created must be true before refresh(), since a page may return early while isCreated()
// is false.
void TabPage::ensureCreated()
{
    if (m_created)
        return;
    m_column = new QVBoxLayout(this);
    createControls();
    m_column->addStretch(1);
    m_created = true;
    refresh();
}

void TabPage::refreshIfCreated()
{
    if (m_created)
        refresh();
}

// Call it from createControls() or later, as m_column is null before that. Column 1, the sliders,
// takes the spare width.
app::ControlGroup TabPage::addGroup(const QString& title)
{
    auto* box = new QGroupBox(title, this);
    auto* grid = new QGridLayout(box);
    grid->setColumnStretch(1, 1);
    m_column->addWidget(box);
    return {box, grid};
}

app::ControlGroup TabPage::addPlainRows()
{
    auto* box = new QWidget(this);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnStretch(1, 1);
    m_column->addWidget(box);
    return {box, grid};
}

// The scene is asked for at each call, so a handler should fetch it anew for each event and test
// it for null.
scene::Scene* TabPage::scene() { return app::currentScene(); }
void TabPage::repaintView() { app::repaintView(); }
void TabPage::broadcastPageRefresh() { app::broadcastPageRefresh(); }
