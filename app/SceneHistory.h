#pragma once
// Undo and redo of every change the user makes to the scene.
//
// An edit is opened before the change and closed after it; what differs
// between the two becomes one step on a QUndoStack. Nothing else has to
// know what an edit touched:
//
//     app::SceneEdit edit(QStringLiteral("Load Picture"));
//     material->texture.loadFromFile(file);   // any change to the scene
//     // closing the edit (its destructor) records the step, if anything changed
//
// A step stores only what it needs to put back: the scene's settings when
// they changed, the placement of each model that moved, the settings and
// picture paths of each material that changed, and for models added or
// removed the Model objects themselves (a removed model is handed to the
// open edit with keep() instead of being destroyed). Pictures come back by
// loading their files again. Models are named by their address, never by
// their index, which changes as models come and go.
//
// Edits nest: only the outermost one records, so a slider drag (open from
// press to release) is one step however often the value changes. Changes
// that only move the selection are not steps. Edits carrying the same merge
// key in one session (typing into one box, turning the wheel) become one
// step; breakMerge() ends the session.
//
// Undo and redo put the values back, then refresh every page quietly (the
// boxes show the values without storing them back, see QuietBoxWrites) and
// repaint. Steps hold Model objects and so GL objects: the stack is only
// changed with the view's context current.

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QUndoStack;

namespace model {
class Model;
}
namespace scene {
class Scene;
}

namespace app {

class SceneHistory : public QObject {
    Q_OBJECT

public:
    // Steps kept; the oldest go (with any models they hold) beyond it.
    static constexpr int StepLimit = 100;

    explicit SceneHistory(QObject* parent = nullptr);
    ~SceneHistory() override;

    QUndoStack* stack() const { return m_stack; }

    // Opens an edit, or joins the open one.
    void begin(const QString& label, const void* mergeKey = nullptr);
    // Closes it; the outermost close records the step.
    void end();
    // Opens an edit that closes on its own once control is back in the
    // event loop, for changes made by handlers this code does not call
    // (a check box's or a colour button's, connected after this one).
    void touch(const QString& label);
    bool editOpen() const { return m_depth > 0; }
    // The step's name, decided while the edit is open (a mouse drag knows
    // whether it orbited or panned only when it ends).
    void relabel(const QString& label);
    // A model the open edit removed from the scene; the step keeps it.
    void keep(std::unique_ptr<model::Model> removed);
    void keep(std::vector<std::unique_ptr<model::Model>>& removed);
    void breakMerge() { ++m_session; }

    void undo();
    void redo();
    // Forgets every step, with the models they hold.
    void clear();
    // While locked (a final render runs) undo and redo do nothing.
    void setLocked(bool locked) { m_locked = locked; }

private:
    struct Capture;

    QUndoStack* m_stack;
    std::unique_ptr<Capture> m_open;
    int m_depth = 0;
    int m_session = 0;
    bool m_locked = false;
    bool m_closePending = false;
};

// The program's history, or null without a main window (pages on their own).
SceneHistory* sceneHistory();
void setSceneHistory(SceneHistory* history);

// An edit for the lifetime of the object; does nothing without a history.
class SceneEdit {
public:
    explicit SceneEdit(const QString& label, const void* mergeKey = nullptr);
    ~SceneEdit();
    SceneEdit(const SceneEdit&) = delete;
    SceneEdit& operator=(const SceneEdit&) = delete;

    void relabel(const QString& label);
    void keep(std::unique_ptr<model::Model> removed);
    void keep(std::vector<std::unique_ptr<model::Model>>& removed);

private:
    bool m_open = false;
};

// render::deleteSelectedModel, with the model handed to the edit instead of
// destroyed, so that undo can put it back.
void deleteSelectedModel(scene::Scene& scene, SceneEdit& edit);
// Every model out of the scene into the edit (the resets and loads that
// replace the models).
void removeAllModels(scene::Scene& scene, SceneEdit& edit);

}  // namespace app
