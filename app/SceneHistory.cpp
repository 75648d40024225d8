/*
 * Records undo steps by comparing the scene before and after an edit, rather than having each edit
 * describe its own change. The outermost begin() captures the scene, the caller changes it freely,
 * and the matching end() captures it again and pushes a SceneStep holding only the differences.
 * Undo and redo then write one side of those differences back and refresh the pages and the view.
 * Models are identified by address throughout, so a removed model is never destroyed while a step
 * may name it: it is handed over with keep() and waits in the step. SceneEdit ties a begin/end
 * pair to a scope.
 */
#include "SceneHistory.h"

#include "AppServices.h"
#include "SliderBoxPair.h"
#include "model/Model.h"
#include "scene/Parts.h"
#include "scene/Scene.h"

#include <QTimer>
#include <QUndoStack>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace app {
namespace {

// Returns a reference to the pointer so that one function serves both reading and setting; it is
// null until setSceneHistory() is called.
SceneHistory*& installedHistory()
{
    static SceneHistory* history = nullptr;
    return history;
}

template <class T>
void copyValue(const T& from, T& to)
{
    to = from;
}

// C arrays cannot be assigned, so this overload copies them element by element; N must match on
// both sides, which catches a wrong field size at compile time.
template <class T, size_t N>
void copyValue(const T (&from)[N], T (&to)[N])
{
    std::copy(from, from + N, to);
}

// A picture slot as the user set it: the file, and whether it loaded.
struct Picture {
    bool loaded = false;
    std::string path;
    bool operator==(const Picture&) const = default;
};

Picture pictureOf(const image::Texture& texture) { return {texture.loaded, texture.path}; }

// The background picture: loaded from its file again or unloaded.
void restoreBackground(image::Texture& texture, const Picture& picture)
{
    // An unchanged picture is not read from disk again, which matters because each undo or redo
    // step with values comes through here.
    if (pictureOf(texture) == picture)
        return;
    if (picture.loaded)
        (void)texture.loadFromFile(picture.path);
    else
        texture.unload();
    // An unloaded slot can still carry a path, for instance of a file that failed to load. It is
    // written after unload() so that the recorded path is the one that stays, and the next
    // comparison finds the slot equal.
    if (!picture.loaded)
        texture.path = picture.path;
}

// Everything the user sets on the scene apart from its models.
struct Values {
    float backgroundColour[4];
    float lightPosition[4];
    float floorPlane[4];
    bool transparentBackground, reflectionEnabled, shadowsEnabled, collisionEnabled;
    float lightAmbient[4], lightDiffuse[4], lightSpecular[4];
    bool fullBright;
    float cameraRotateY, cameraRotateX, cameraTranslateX, cameraTranslateY;
    float perspective, fov, cameraDistance;
    int shadowBlurCount;
    float shadowOpacity, shadowLength;
    float shadowColour[3];
    float lightUpDown, lightAround;
    float reflectionLength, reflectionOpacity;
    float renderAspect;
    int renderWidth, renderHeight;
    Picture background;
    // Floats are compared exactly, with no tolerance, so the smallest change counts as a change.
    bool operator==(const Values&) const = default;
};

// One list of the fields for both directions: f(sceneField, valuesField).
template <class S, class V, class F>
void eachValue(S& s, V& v, F f)
{
    // A new field of Values must be added here too. Values has no initialisers, so a field left
    // out would hold an indeterminate value, and end() would compare garbage. The background
    // picture is absent on purpose: it needs loading, not copying.
    f(s.backgroundColour, v.backgroundColour);
    f(s.lightPosition, v.lightPosition);
    f(s.floorPlane, v.floorPlane);
    f(s.transparentBackground, v.transparentBackground);
    f(s.reflectionEnabled, v.reflectionEnabled);
    f(s.shadowsEnabled, v.shadowsEnabled);
    f(s.collisionEnabled, v.collisionEnabled);
    f(s.lightAmbient, v.lightAmbient);
    f(s.lightDiffuse, v.lightDiffuse);
    f(s.lightSpecular, v.lightSpecular);
    f(s.fullBright, v.fullBright);
    f(s.cameraRotateY, v.cameraRotateY);
    f(s.cameraRotateX, v.cameraRotateX);
    f(s.cameraTranslateX, v.cameraTranslateX);
    f(s.cameraTranslateY, v.cameraTranslateY);
    f(s.perspective, v.perspective);
    f(s.fov, v.fov);
    f(s.cameraDistance, v.cameraDistance);
    f(s.shadowBlurCount, v.shadowBlurCount);
    f(s.shadowOpacity, v.shadowOpacity);
    f(s.shadowLength, v.shadowLength);
    f(s.shadowColour, v.shadowColour);
    f(s.lightUpDown, v.lightUpDown);
    f(s.lightAround, v.lightAround);
    f(s.reflectionLength, v.reflectionLength);
    f(s.reflectionOpacity, v.reflectionOpacity);
    f(s.renderAspect, v.renderAspect);
    f(s.renderWidth, v.renderWidth);
    f(s.renderHeight, v.renderHeight);
}

// Where a model stands; its lift onto the floor and its world box too,
// which follow from it (the box moves by increments that a recomputation
// would not reproduce to the last bit).
struct Placement {
    float rotate[3], translate[3], scale[3], floorLift, worldMin[3], worldMax[3];
    bool operator==(const Placement&) const = default;
};

// M is const when capturing and mutable when restoring, which is why the model's type is a
// template parameter. As with eachValue, each field of the record has to appear here.
template <class M, class P, class F>
void eachPlacement(M& m, P& p, F f)
{
    f(m.rotateX, p.rotate[0]);
    f(m.rotateY, p.rotate[1]);
    f(m.rotateZ, p.rotate[2]);
    f(m.translateX, p.translate[0]);
    f(m.translateY, p.translate[1]);
    f(m.translateZ, p.translate[2]);
    f(m.scaleX, p.scale[0]);
    f(m.scaleY, p.scale[1]);
    f(m.scaleZ, p.scale[2]);
    f(m.floorLift, p.floorLift);
    f(m.worldMin, p.worldMin);
    f(m.worldMax, p.worldMax);
}

// One material's settings. The three pictures are kept as file and loaded state, not as pixels, so
// bringing one back reads its file again.
struct Surface {
    float ambient[4], diffuse[4], specular[4], colour[3];
    float shininess, transparency;
    int twoSided;
    float envStrength, depthStrength;
    std::string textureFile;
    Picture base, environment, depth;
    bool operator==(const Surface&) const = default;
};

// Leaves out base, environment and depth, which capture() and applySurface() handle separately.
template <class M, class S, class F>
void eachSurfaceValue(M& m, S& s, F f)
{
    f(m.ambient, s.ambient);
    f(m.diffuse, s.diffuse);
    f(m.specular, s.specular);
    f(m.colour, s.colour);
    f(m.shininess, s.shininess);
    f(m.transparency, s.transparency);
    f(m.twoSided, s.twoSided);
    f(m.envStrength, s.envStrength);
    f(m.depthStrength, s.depthStrength);
    f(m.textureFile, s.textureFile);
}

// The argument order is the same for both functions, scene field first and record second; only the
// choice between them decides which way the values flow.
const auto intoRecord = [](const auto& field, auto& record) { copyValue(field, record); };
const auto intoScene = [](auto& field, const auto& record) { copyValue(record, field); };

struct ModelState {
    // Serves as an identity only; ownership stays with the scene or with a step's parked list.
    model::Model* model = nullptr;
    Placement placement;
    std::vector<Surface> surfaces;
};

struct SceneState {
    Values values;
    // Held as a pointer rather than an index, because an index would name another model once one
    // before it is removed.
    model::Model* selectedModel = nullptr;
    int selectedMaterial = -1;
    std::vector<ModelState> models;
};

// Must run while the models are in the scene: what it records is all that end() can compare with.
// Empty slots are skipped, so positions in state.models need not match those in scene.models.
SceneState capture(const scene::Scene& scene)
{
    SceneState state;
    eachValue(scene, state.values, intoRecord);
    state.values.background = pictureOf(scene.backgroundImage);
    state.selectedModel = scene.selectedModelPtr();
    state.selectedMaterial = scene.selectedMaterial;
    for (const auto& m : scene.models) {
        if (!m)
            continue;
        ModelState ms;
        ms.model = m.get();
        eachPlacement(*m, ms.placement, intoRecord);
        for (const model::Material& material : m->materials) {
            Surface s;
            eachSurfaceValue(material, s, intoRecord);
            s.base = pictureOf(material.texture);
            s.environment = pictureOf(material.envTexture);
            s.depth = pictureOf(material.depthTexture);
            ms.surfaces.push_back(std::move(s));
        }
        state.models.push_back(std::move(ms));
    }
    return state;
}

// Compares addresses without reading through `wanted`, so it may name a model that is parked at
// the moment; the result is then null.
model::Model* findModel(const scene::Scene& scene, const model::Model* wanted)
{
    for (const auto& m : scene.models)
        if (m.get() == wanted)
            return m.get();
    return nullptr;
}

int indexOf(const scene::Scene& scene, const model::Model* wanted)
{
    // The test of `wanted` keeps a null pointer from matching an empty slot, so no selection gives
    // -1.
    for (size_t i = 0; i < scene.models.size(); ++i)
        if (wanted && scene.models[i].get() == wanted)
            return int(i);
    return -1;
}

// The part's pictures go back through the parts API, which also keeps the
// normal map in step with the depth picture; the settings after them.
void applySurface(model::Model& owner, size_t part, const Surface& s)
{
    model::Material& material = owner.materials[part];
    const std::pair<scene::Picture, const Picture*> pictures[] = {
        {scene::Picture::Base, &s.base}, {scene::Picture::Environment, &s.environment}, {scene::Picture::Depth, &s.depth}};
    for (const auto& [which, picture] : pictures) {
        image::Texture& texture = which == scene::Picture::Base          ? material.texture
                                  : which == scene::Picture::Environment ? material.envTexture
                                                                         : material.depthTexture;
        // Slots already showing the recorded picture are left alone, which saves loading the file
        // again when only a colour or strength changed.
        if (pictureOf(texture) == *picture)
            continue;
        if (picture->loaded)
            (void)scene::setPartPicture(owner, int(part), which, picture->path);
        else
            scene::clearPartPicture(owner, int(part), which);
        if (!picture->loaded)
            texture.path = picture->path;
    }
    // Comes last so that the recorded values, textureFile among them, stand whatever the picture
    // calls above wrote.
    eachSurfaceValue(material, s, intoScene);
}

template <class T>
struct Change {
    T before;
    T after;
};

// The values and the selection travel together, so a step that changes anything also brings back
// what was selected at the time.
struct SelectionValues {
    Values values;
    model::Model* selectedModel = nullptr;
    int selectedMaterial = -1;
};

// One undo step: what changed, before and after.
class SceneStep : public QUndoCommand {
public:
    // Holds a model that is in the scene both before and after the edit; models that came or went
    // are covered by Models instead.
    struct Moved {
        model::Model* model;
        Change<Placement> placement;
    };
    struct Dressed {
        model::Model* model;
        size_t material;
        Change<Surface> surface;
    };
    struct Models {
        // Lists the whole scene in order on both sides, so that an undone removal puts the model
        // back in its old place.
        Change<std::vector<model::Model*>> order;
        // The models not in the scene now: removed ones after redo, added
        // ones after undo.
        std::vector<std::unique_ptr<model::Model>> parked;
    };

    SceneStep(const QString& label, const void* key, int session) : QUndoCommand(label), m_key(key), m_session(session)
    {
    }

    std::optional<Change<SelectionValues>> values;
    std::vector<Moved> moved;
    std::vector<Dressed> dressed;
    std::optional<Models> models;

    bool empty() const { return !values && moved.empty() && dressed.empty() && !models; }

    // QUndoStack offers a step for merging only when both ids are equal and not -1, so an edit
    // without a merge key always stands alone.
    int id() const override { return m_key ? 1 : -1; }

    // Folds a newer step into this one by keeping the oldest `before` and taking the newest
    // `after`. Steps that take a value from 10 to 12 and then from 12 to 15 become one from 10 to
    // 15, and a single undo returns to 10.
    bool mergeWith(const QUndoCommand* command) override
    {
        const auto* other = static_cast<const SceneStep*>(command);
        // Steps that add or remove models are never merged, since each owns its own parked models
        // and its own order.
        if (other->m_key != m_key || other->m_session != m_session || models || other->models)
            return false;
        if (other->values) {
            if (values)
                values->after = other->values->after;
            else
                values = other->values;
        }
        // A model this step already moved gets only a new `after`; one it did not know is taken
        // over with both its sides.
        for (const Moved& m : other->moved) {
            auto it = std::find_if(moved.begin(), moved.end(), [&](const Moved& x) { return x.model == m.model; });
            if (it != moved.end())
                it->placement.after = m.placement.after;
            else
                moved.push_back(m);
        }
        for (const Dressed& d : other->dressed) {
            auto it = std::find_if(dressed.begin(), dressed.end(),
                                   [&](const Dressed& x) { return x.model == d.model && x.material == d.material; });
            if (it != dressed.end())
                it->surface.after = d.surface.after;
            else
                dressed.push_back(d);
        }
        // Typed back to where it started: no step at all.
        setObsolete(changesNothing());
        return true;
    }

    void undo() override { apply(false); }

    // QUndoStack::push() calls redo() once by itself; m_firstRedo absorbs that call.
    void redo() override
    {
        // The change itself was made by the edit; only later redos apply it.
        if (std::exchange(m_firstRedo, false))
            return;
        apply(true);
    }

private:
    // Does not look at `models`, because mergeWith, its only caller, has already refused steps
    // that have them. When it returns true the step is marked obsolete and the stack drops it.
    bool changesNothing() const
    {
        const bool sameValues = !values || (values->before.values == values->after.values &&
                                            values->before.selectedModel == values->after.selectedModel &&
                                            values->before.selectedMaterial == values->after.selectedMaterial);
        return sameValues && std::all_of(moved.begin(), moved.end(),
                                         [](const Moved& m) { return m.placement.before == m.placement.after; }) &&
               std::all_of(dressed.begin(), dressed.end(),
                           [](const Dressed& d) { return d.surface.before == d.surface.after; });
    }

    void apply(bool after)
    {
        scene::Scene* s = currentScene();
        if (!s)
            return;
        // Made current before pictures are loaded or unloaded below.
        makeViewContextCurrent();
        // The models go first: the placements and surfaces below find their targets in the scene,
        // and the selection's index is counted in the restored order.
        if (models)
            arrange(*s, after ? models->order.after : models->order.before);
        for (const Moved& m : moved)
            if (model::Model* target = findModel(*s, m.model))
                eachPlacement(*target, after ? m.placement.after : m.placement.before, intoScene);
        for (const Dressed& d : dressed) {
            model::Model* target = findModel(*s, d.model);
            // Guards the index in case the model now has fewer materials than when the step was
            // recorded.
            if (target && d.material < target->materials.size())
                applySurface(*target, d.material, after ? d.surface.after : d.surface.before);
        }
        if (values) {
            const SelectionValues& v = after ? values->after : values->before;
            eachValue(*s, v.values, intoScene);
            restoreBackground(s->backgroundImage, v.values.background);
            // The recorded pointer becomes an index again here. If that model is not in the scene,
            // the index is -1 and the material selection is dropped with it.
            s->selectedModel = indexOf(*s, v.selectedModel);
            s->selectedMaterial = s->selectedModel >= 0 ? v.selectedMaterial : -1;
            if (s->onLightStateChanged)
                s->onLightStateChanged();
        }
        {
            // The pages show what came back without storing their rounded
            // form of it back into the scene.
            const QuietBoxWrites quiet;
            broadcastPageRefresh();
        }
        repaintView();
    }

    // The scene's models become `order`; the others wait in `parked`.
    void arrange(scene::Scene& s, const std::vector<model::Model*>& order)
    {
        // Gathers the parked models and the scene's into one pool, then deals them out again. With
        // A, B, C and B deleted, redo leaves A, C in the scene and B parked; undo pools B, A, C,
        // picks them in the order A, B, C and parks nothing.
        std::vector<std::unique_ptr<model::Model>> pool = std::move(models->parked);
        models->parked.clear();
        for (auto& m : s.models)
            pool.push_back(std::move(m));
        s.models.clear();
        for (model::Model* wanted : order) {
            // Entries already picked are null after the move, so they are tested before being
            // compared.
            auto it = std::find_if(pool.begin(), pool.end(), [&](const auto& m) { return m && m.get() == wanted; });
            if (it != pool.end())
                s.models.push_back(std::move(*it));
        }
        for (auto& m : pool)
            if (m)
                models->parked.push_back(std::move(m));
    }

    const void* m_key;
    int m_session;
    bool m_firstRedo = true;
};

// Two of these lists differ exactly when a model was added, removed or reordered.
std::vector<model::Model*> orderOf(const SceneState& state)
{
    std::vector<model::Model*> order;
    for (const ModelState& m : state.models)
        order.push_back(m.model);
    return order;
}

// Null means that the model was not in the scene when the state was captured, so it was added
// since.
const ModelState* stateOf(const SceneState& state, const model::Model* m)
{
    for (const ModelState& ms : state.models)
        if (ms.model == m)
            return &ms;
    return nullptr;
}

}  // namespace

// The open edit: the scene as it was and the models removed since. It exists only between the
// outermost begin() and end(), and not at all when there was no scene or the history was locked.
struct SceneHistory::Capture {
    QString label;
    const void* mergeKey = nullptr;
    SceneState before;
    std::vector<std::unique_ptr<model::Model>> kept;
};

SceneHistory::SceneHistory(QObject* parent) : QObject(parent), m_stack(new QUndoStack(this))
{
    // QUndoStack accepts a limit only while it is empty, so it is set before anything is pushed.
    m_stack->setUndoLimit(StepLimit);
}

// Clears explicitly instead of leaving it to the child stack's destruction, so that parked models
// are destroyed with the view's context made current.
SceneHistory::~SceneHistory() { clear(); }

void SceneHistory::begin(const QString& label, const void* mergeKey)
{
    // Edits nest: only the outermost one captures and names the step, and the inner ones become
    // part of it. The depth is counted even when nothing is captured, so each begin() still needs
    // its end().
    if (m_depth++ > 0)
        return;
    const scene::Scene* s = currentScene();
    if (!s || m_locked) {
        m_open.reset();
        return;
    }
    m_open = std::make_unique<Capture>();
    m_open->label = label;
    m_open->mergeKey = mergeKey;
    m_open->before = capture(*s);
}

// Opens a step for changes that have no scope of their own. It must be called before the change;
// the step closes when control is back in the event loop, so everything changed until then lands
// in it. Later calls in that time return at once because the depth is no longer 0.
void SceneHistory::touch(const QString& label)
{
    if (m_depth > 0 || !currentScene() || m_locked)
        return;
    begin(label);
    m_closePending = true;
    // With `this` as the timer's context the call is dropped if the history is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // undo() or redo() may have closed the step already; the flag prevents a second end(),
        // which could close somebody else's edit.
        if (std::exchange(m_closePending, false))
            end();
    });
}

void SceneHistory::relabel(const QString& label)
{
    if (m_open)
        m_open->label = label;
}

void SceneHistory::keep(std::unique_ptr<model::Model> removed)
{
    if (!removed)
        return;
    // Ownership passes to the open edit and from there to the step, which keeps the address valid
    // for undo.
    if (m_open)
        m_open->kept.push_back(std::move(removed));
    // Without an open edit the model simply goes, as it always did.
}

void SceneHistory::keep(std::vector<std::unique_ptr<model::Model>>& removed)
{
    for (auto& m : removed)
        keep(std::move(m));
    removed.clear();
}

void SceneHistory::end()
{
    // An end() without a begin() is ignored, and inner ones only lower the depth.
    if (m_depth == 0 || --m_depth > 0)
        return;
    // Moved out first, so the history has no open edit while the step is built and pushed. If no
    // step results, the kept models are destroyed with this capture.
    std::unique_ptr<Capture> open = std::move(m_open);
    const scene::Scene* s = currentScene();
    if (!open || !s)
        return;
    const SceneState& before = open->before;
    const SceneState after = capture(*s);

    auto step = std::make_unique<SceneStep>(open->label, open->mergeKey, m_session);
    const std::vector<model::Model*> beforeOrder = orderOf(before), afterOrder = orderOf(after);
    if (beforeOrder != afterOrder) {
        // Every model that left the scene must be in the step's hands.
        for (model::Model* m : beforeOrder) {
            // A model that left must have been handed to keep(); otherwise undo would look for an
            // object that no longer exists.
            const bool stays = std::find(afterOrder.begin(), afterOrder.end(), m) != afterOrder.end();
            const bool kept = std::any_of(open->kept.begin(), open->kept.end(),
                                          [&](const auto& k) { return k.get() == m; });
            if (!stays && !kept) {
                // Destroyed behind the history's back: the older steps may
                // name it, so none of them can be trusted any longer.
                clear();
                return;
            }
        }
        step->models.emplace();
        step->models->order = {beforeOrder, afterOrder};
        // For an added model this list starts empty; the first undo moves the model from the scene
        // into it.
        step->models->parked = std::move(open->kept);
    }
    for (const ModelState& now : after.models) {
        const ModelState* then = stateOf(before, now.model);
        // An added model has no earlier state to compare with. Its settings need no record, since
        // the model itself is parked and returns with them.
        if (!then)
            continue;
        if (!(then->placement == now.placement))
            step->moved.push_back({now.model, {then->placement, now.placement}});
        // Stops at the shorter list, so only materials present on both sides are compared.
        for (size_t i = 0; i < now.surfaces.size() && i < then->surfaces.size(); ++i)
            if (!(then->surfaces[i] == now.surfaces[i]))
                step->dressed.push_back({now.model, i, {then->surfaces[i], now.surfaces[i]}});
    }
    // A change of selection alone is no step, but a step restores it.
    if (!(before.values == after.values) || !step->empty())
        step->values = Change<SelectionValues>{{before.values, before.selectedModel, before.selectedMaterial},
                                               {after.values, after.selectedModel, after.selectedMaterial}};
    // Nothing changed, or only the selection did, so the redo steps already on the stack survive.
    if (step->empty())
        return;
    // Pushing discards undone steps and may drop the oldest one beyond the limit, which destroys
    // the models parked in them; the context is made current for that.
    makeViewContextCurrent();
    // The stack owns the step from here and may delete it at once by merging it into the one
    // before.
    m_stack->push(step.release());
}

void SceneHistory::undo()
{
    // Closes a step opened by touch() first, so that its change is what gets undone rather than
    // the step before it.
    if (std::exchange(m_closePending, false))
        end();
    // Refuses while an edit is open: changing the scene in the middle would mix the undone step
    // into the edit's own difference.
    if (m_locked || m_depth > 0)
        return;
    m_stack->undo();
}

void SceneHistory::redo()
{
    if (std::exchange(m_closePending, false))
        end();
    if (m_locked || m_depth > 0)
        return;
    m_stack->redo();
}

void SceneHistory::clear()
{
    // Destroying the steps destroys the models parked in them.
    makeViewContextCurrent();
    m_stack->clear();
}

SceneHistory* sceneHistory() { return installedHistory(); }
void setSceneHistory(SceneHistory* history) { installedHistory() = history; }

// The history is looked up at each call: one that went meanwhile (the
// window closing during a drag) is not touched.
SceneEdit::SceneEdit(const QString& label, const void* mergeKey)
{
    if (SceneHistory* history = sceneHistory()) {
        history->begin(label, mergeKey);
        // Remembers that begin() was called, so the destructor does not end an edit it never began
        // when a history was installed in between.
        m_open = true;
    }
}

SceneEdit::~SceneEdit()
{
    if (SceneHistory* history = sceneHistory(); history && m_open)
        history->end();
}

void SceneEdit::relabel(const QString& label)
{
    if (SceneHistory* history = sceneHistory())
        history->relabel(label);
}

void SceneEdit::keep(std::unique_ptr<model::Model> removed)
{
    // Without a history the model is destroyed when this parameter goes out of scope.
    if (SceneHistory* history = sceneHistory())
        history->keep(std::move(removed));
}

void SceneEdit::keep(std::vector<std::unique_ptr<model::Model>>& removed)
{
    if (SceneHistory* history = sceneHistory())
        history->keep(removed);
    // Already empty if a history took the models; without one, this destroys them.
    removed.clear();
}

// The edit must be open before this call, so that its capture still includes the model. The
// selection is reset even when there was nothing to delete.
void deleteSelectedModel(scene::Scene& scene, SceneEdit& edit)
{
    if (scene.selectedModel >= 0 && size_t(scene.selectedModel) < scene.models.size() &&
        scene.models[size_t(scene.selectedModel)]) {
        auto at = scene.models.begin() + scene.selectedModel;
        // Takes the model out before erase() removes the slot, which by then is empty and destroys
        // nothing.
        edit.keep(std::move(*at));
        scene.models.erase(at);
    }
    scene.selectedModel = -1;
    scene.selectedMaterial = -1;
}

void removeAllModels(scene::Scene& scene, SceneEdit& edit)
{
    std::vector<std::unique_ptr<model::Model>> all = std::move(scene.models);
    // A moved-from vector is only promised to be valid, so it is cleared to be surely empty.
    scene.models.clear();
    edit.keep(all);
}

}  // namespace app
