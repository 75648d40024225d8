/*
 * Puts a replaceable hook in front of each modal call: a public function asks the installed hook
 * and runs the real Qt dialog, box or menu only when there is none. File choosing does more around
 * that branch, for hook and dialog alike: the remembered folder is looked up before it, the suffix
 * and the folder to remember are settled after it. The hooks and the pointer to the open question
 * are process-wide and take no lock.
 */
#include "Dialogs.h"

#include "image/ImageFiles.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QSettings>

namespace app {
namespace {

// A static inside a function is built on first use, so setting a hook does not depend on the order
// in which source files are initialised. An empty function means that no hook is installed.
FileDialogHook& fileDialogHook()
{
    static FileDialogHook hook;
    return hook;
}

MessageHook& messageHook()
{
    static MessageHook hook;
    return hook;
}

QuestionHook& questionHook()
{
    static QuestionHook hook;
    return hook;
}

DialogHook& dialogHook()
{
    static DialogHook hook;
    return hook;
}

PopupMenuHook& popupMenuHook()
{
    static PopupMenuHook hook;
    return hook;
}

// The innermost question on the screen, or null. The guarded pointer clears itself when its box is
// destroyed.
QPointer<QMessageBox>& openQuestion()
{
    static QPointer<QMessageBox> box;
    return box;
}

QString folderKey(const QString& kind) { return QStringLiteral("folders/") + kind; }

// Empty for no kind, for a kind never stored and for a folder that is gone by now; runFileDialog
// then starts in the working directory.
QString rememberedFolder(const QString& kind)
{
    if (kind.isEmpty())
        return {};
    const QString folder = QSettings().value(folderKey(kind)).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

QString runFileDialog(QWidget* parent, const FileDialogRequest& request)
{
    QFileDialog dialog(parent, request.caption, request.folder.isEmpty() ? QDir::currentPath() : request.folder,
                       request.filter);
    if (request.kind == FileDialogRequest::Kind::Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    }
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.confirmOverwrite)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

}  // namespace

void setFileDialogHook(FileDialogHook hook) { fileDialogHook() = std::move(hook); }
void setMessageHook(MessageHook hook) { messageHook() = std::move(hook); }
void setQuestionHook(QuestionHook hook) { questionHook() = std::move(hook); }
void setDialogHook(DialogHook hook) { dialogHook() = std::move(hook); }
void setPopupMenuHook(PopupMenuHook hook) { popupMenuHook() = std::move(hook); }

QString askFileName(QWidget* parent, const FileDialogRequest& asked)
{
    // Restores the directory on every return below, the cancelled one included.
    CurrentDirectoryKeeper keep;
    FileDialogRequest request = asked;
    request.folder = rememberedFolder(request.folderKind);
    QString path = fileDialogHook() ? fileDialogHook()(request) : runFileDialog(parent, request);
    if (path.isEmpty())
        return {};
    // With the suffix "png", "a" becomes "a.png", while "a.jpg" and "a." stay as typed. A hook's
    // answer passes through here too.
    if (!request.defaultSuffix.isEmpty() && QFileInfo(path).suffix().isEmpty() && !path.endsWith('.'))
        path += '.' + request.defaultSuffix;
    const QFileInfo chosen(path);
    if (!request.folderKind.isEmpty())
        QSettings().setValue(folderKey(request.folderKind), chosen.absolutePath());
    return chosen.absoluteFilePath();
}

QString askImageFile(QWidget* parent)
{
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::Open;
    request.caption = QObject::tr("Open");
    // Every extension of the picture table, so a new reader shows up here.
    QStringList patterns;
    // The star is joined directly to the table's extension, so an entry has to bring its own dot.
    for (const image::ImageFormat& format : image::imageFormats())
        patterns << QStringLiteral("*") + QString::fromLatin1(format.extension);
    request.filter = QStringLiteral("Image Files (%1)").arg(patterns.join(' '));
    request.mustExist = true;
    request.folderKind = QStringLiteral("artwork");
    return askFileName(parent, request);
}

void showMessageBox(QWidget* parent, const QString& text, const QString& caption, QMessageBox::Icon icon)
{
    if (messageHook()) {
        messageHook()(text, caption, icon);
        return;
    }
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

bool askQuestion(QWidget* parent, const QString& text, const QString& caption)
{
    if (questionHook())
        return questionHook()(text, caption);
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    // exec() runs a nested event loop in which a second question can open. With A open, B saves A
    // here and puts it back when it closes; when A closes, the pointer returns to null.
    const QPointer<QMessageBox> outer = openQuestion();
    openQuestion() = &box;
    const int answer = box.exec();
    openQuestion() = outer;
    return answer == QMessageBox::Yes;
}

// Ends the box's exec() with No, so the waiting askQuestion returns false. Of nested questions
// only the innermost is closed.
void withdrawQuestion()
{
    if (QMessageBox* box = openQuestion())
        box->done(QMessageBox::No);
}

int execDialog(QDialog& dialog)
{
    if (dialogHook())
        return dialogHook()(dialog);
    return dialog.exec();
}

QAction* execPopupMenu(QMenu& menu, const QPoint& globalPosition)
{
    if (popupMenuHook())
        return popupMenuHook()(menu, globalPosition);
    return menu.exec(globalPosition);
}

// Qt keeps override cursors on a stack, so these objects can be nested as long as each one
// restores exactly what it set.
WaitCursor::WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }

CurrentDirectoryKeeper::CurrentDirectoryKeeper() : m_directory(QDir::currentPath()) {}
CurrentDirectoryKeeper::~CurrentDirectoryKeeper() { QDir::setCurrent(m_directory); }

}  // namespace app
