#pragma once
// The base of the seven control pages of the tab sheet.
//
// Life of a page:
//   1. CChildView constructs it (cheap: no controls yet) and WindowTabs adds
//      it under its caption.
//   2. The first time its tab is shown, WindowTabs calls ensureCreated():
//      createControls() builds the page, then refresh() fills it from the
//      scene. A page never shown has no controls and receives nothing.
//   3. Each page refresh broadcast (app::broadcastPageRefresh) calls
//      refresh() of every created page in tab order.
//
// A subclass implements createControls() and refresh(), writes each change
// straight into the scene (scene() is null while there is no renderer:
// refresh and handlers must then do nothing) and calls repaintView()
// afterwards. It keeps no copy of scene values.
//
// Undo: the pairs, check boxes and colour buttons a group makes are edits
// of the scene history by themselves (see SceneHistory.h); a page handler
// that changes the scene in another way opens an app::SceneEdit itself.
//
// Building controls. addGroup() appends a titled group to the page's column;
// a ControlGroup lays its rows out in a grid of label | slider | box, and
// makes slider-and-box pairs (see SliderBoxPair.h), check boxes, buttons,
// colour buttons and texts. setControlId() tags a control with its number
// so tests and shared handlers can find it (control<T>(id)). Everything is
// stacked from the top; the rest of the page height stays empty. Keep a page
// within about 560 pixels of height: at the window's minimum size that is
// what the sheet has below its tabs.
//
// Colours: packColour/unpackColour convert between the scene's float
// channels and the 32-bit ColourRef of the colour buttons (red in the low
// byte), with the exact arithmetic the preset files use; showColour sets a
// button up for a refresh and chosenColour resolves COLOUR_AUTOMATIC.
//
// File buttons: app::askImageFile (Dialogs.h) gives the image dialog;
// call app::makeViewContextCurrent() before texture.loadFromFile.

#include "SliderBoxPair.h"
#include "widgets/ColourRef.h"

#include <QString>
#include <QWidget>

#include <utility>

class CColorButton;
class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace scene {
class Scene;
}

namespace app {

void setControlId(QWidget* control, int id);
int controlIdOf(const QWidget* control);   // -1 when untagged

ColourRef packColour(const float rgb[3]);            // int(channel x 255) per byte
void unpackColour(ColourRef colour, float rgb[3]);   // byte x 0.003921569
// Automatic text "Default", the given automatic colour, and the colour.
void showColour(CColorButton* button, const float rgb[3], ColourRef automaticColour);
// The reported colour, or the button's automatic colour for COLOUR_AUTOMATIC.
ColourRef chosenColour(ColourRef reported, const CColorButton* button);

// One titled group of a page with its rows in a grid.
class ControlGroup {
public:
    ControlGroup(QWidget* container, QGridLayout* grid) : m_box(container), m_grid(grid) {}

    // The group box, or the plain widget of addPlainRows().
    QWidget* container() const { return m_box; }
    QGridLayout* grid() const { return m_grid; }

    // Label, slider and box on one row; ids tag the slider and the box.
    SliderBoxPair* addPair(const QString& label, BoxKind kind, int sliderId = -1, int boxId = -1);
    QCheckBox* addCheckBox(const QString& text, int id = -1);
    QPushButton* addButton(const QString& text, int id = -1);
    // Two buttons side by side on one row.
    std::pair<QPushButton*, QPushButton*> addButtons(const QString& first, int firstId, const QString& second,
                                                     int secondId);
    // Label and colour button on one row.
    CColorButton* addColourButton(const QString& label, int id = -1);
    // Label and a text that the page fills.
    QLabel* addText(const QString& label, int id = -1);
    // A widget over the full width.
    void addWide(QWidget* widget);
    // What an undo step of a control of this group is called: the group's
    // title and the control's ("Camera: Distance").
    QString editLabel(const QString& control) const;

private:
    int nextRow() const;

    QWidget* m_box;
    QGridLayout* m_grid;
};

}  // namespace app

class TabPage : public QWidget {
    Q_OBJECT

public:
    explicit TabPage(const QString& caption, QWidget* parent = nullptr);

    // The tab's text.
    QString caption() const { return m_caption; }

    bool isCreated() const { return m_created; }
    // Builds the controls and runs the first refresh, once.
    void ensureCreated();
    // Runs refresh() if the page has been created; else nothing.
    void refreshIfCreated();

    // Fills every control from the scene.
    virtual void refresh() = 0;

    // The control tagged with `id`, or null.
    template <class T>
    T* control(int id) const
    {
        for (T* child : findChildren<T*>())
            if (app::controlIdOf(child) == id)
                return child;
        return nullptr;
    }

protected:
    virtual void createControls() = 0;

    // The page's column: groups and other widgets are stacked in it.
    QVBoxLayout* column() const { return m_column; }
    app::ControlGroup addGroup(const QString& title);
    // A grid without a frame, for controls outside any group.
    app::ControlGroup addPlainRows();

    static scene::Scene* scene();
    static void repaintView();
    static void broadcastPageRefresh();

private:
    QString m_caption;
    bool m_created = false;
    QVBoxLayout* m_column = nullptr;
};
