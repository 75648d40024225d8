#pragma once
// The "Model" page: the library of built-in models as a thumbnail list,
// deleting the selected model, loading any model or image file, 3D text and
// packaging built from its measures.
//
// Every command that adds a model selects it, places it clear of the others
// while collision detection is on, refreshes all pages and repaints. A load
// that fails has shown its message and changes nothing else: the selection
// and the models already there stay as they were.

#include "TabPage.h"

class OwnerDrawListBox;
class QPushButton;

class Tab_Model : public TabPage {
    Q_OBJECT

public:
    explicit Tab_Model(QWidget* parent = nullptr);

    // The page's list never changes with the scene.
    void refresh() override {}

    // "Load Model": the library row selected in the list; nothing without one.
    void loadBuiltInModel();
    // "Delete Model": the selected model, if any; the selection is cleared.
    void deleteModel();
    // "Load External File": a model or image file chosen in the open dialog.
    void loadExternalFile();
    // "Load Text": the Create Text dialog, then the matching text builder.
    void loadText();
    // "New Shape…": packaging from its measures (ShapeDlg), one undo step.
    void newShape();

    OwnerDrawListBox* listBox() const { return m_list; }

protected:
    void createControls() override;

private:
    // Selection, placement, page refresh and repaint after a model was added.
    void finishAddedModel();

    OwnerDrawListBox* m_list = nullptr;
};
