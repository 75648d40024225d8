#pragma once
// Every modal thing the program shows goes through here: file dialogs,
// message boxes, dialogs of our own and pop-up menus. Each has a hook that
// replaces the modal part, so tests can answer a dialog without a nested
// event loop that nobody would close. With no hook installed the real
// dialog runs.
//
//     app::setFileDialogHook([&](const app::FileDialogRequest& r) {
//         seen = r;                    // check filter, suffix, options
//         return QString("/tmp/x");   // the chosen path; empty = cancelled
//     });
//
// Also the small RAII helpers every command handler uses: the wait cursor
// and keeping the working directory as it was around a dialog.

#include <QMessageBox>
#include <QPoint>
#include <QString>

#include <functional>

class QAction;
class QDialog;
class QMenu;
class QWidget;

namespace app {

struct FileDialogRequest {
    enum class Kind { Open, Save };
    Kind kind = Kind::Open;
    QString caption;
    QString filter;              // Qt form: "Preset Files (*.preset)"
    QString defaultSuffix;       // without the dot; added to a name typed without one
    bool confirmOverwrite = false;   // save: ask before replacing a file
    bool mustExist = true;           // open: only existing files
    // Which of the remembered folders the dialog opens in ("artwork",
    // "models", "scenes", "renders"): the one of the last file chosen for
    // that kind, in this run or an earlier one (the settings keep it).
    // Empty: the working directory. askFileName fills `folder` from it.
    QString folderKind;
    QString folder;
};

// Returns the chosen full path, or an empty string when cancelled.
using FileDialogHook = std::function<QString(const FileDialogRequest&)>;
void setFileDialogHook(FileDialogHook hook);

// Shows the file dialog (or asks the hook) with the working directory kept
// as it was, in the request's remembered folder while it still exists. A
// chosen name without an extension gets the default suffix, whether the
// dialog added it or not; its folder is remembered for the kind.
QString askFileName(QWidget* parent, const FileDialogRequest& request);

// The image dialog of the pages' "Load Image" and "Load" buttons: the seven
// image types, the file must exist.
QString askImageFile(QWidget* parent);

using MessageHook = std::function<void(const QString& text, const QString& caption, QMessageBox::Icon icon)>;
void setMessageHook(MessageHook hook);
// A modal message box with an OK button.
void showMessageBox(QWidget* parent, const QString& text, const QString& caption,
                    QMessageBox::Icon icon = QMessageBox::NoIcon);

// A modal question with Yes and No buttons (No is the default); true for
// Yes.
using QuestionHook = std::function<bool(const QString& text, const QString& caption)>;
void setQuestionHook(QuestionHook hook);
bool askQuestion(QWidget* parent, const QString& text, const QString& caption);
// Closes the question that is open, answering No for the user: something
// happened meanwhile that made it false. Nothing when none is open (or a
// hook answers questions).
void withdrawQuestion();

// Runs a dialog of our own modally; the hook gets the dialog, fully built,
// and returns what exec() would (QDialog::Accepted or Rejected).
using DialogHook = std::function<int(QDialog&)>;
void setDialogHook(DialogHook hook);
int execDialog(QDialog& dialog);

// Opens a pop-up menu at a global position; returns the chosen action or
// null. The hook sees the menu with its items enabled or disabled.
using PopupMenuHook = std::function<QAction*(QMenu& menu, const QPoint& globalPosition)>;
void setPopupMenuHook(PopupMenuHook hook);
QAction* execPopupMenu(QMenu& menu, const QPoint& globalPosition);

// Shows the wait cursor for its lifetime.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Puts the working directory back as it was when constructed. Paths the
// user types in dialogs are relative to it, so no command may move it.
class CurrentDirectoryKeeper {
public:
    CurrentDirectoryKeeper();
    ~CurrentDirectoryKeeper();
    CurrentDirectoryKeeper(const CurrentDirectoryKeeper&) = delete;
    CurrentDirectoryKeeper& operator=(const CurrentDirectoryKeeper&) = delete;

private:
    QString m_directory;
};

}  // namespace app
