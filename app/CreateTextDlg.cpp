/*
 * Asks for a text, a font and an extrusion, and leaves the answers in the dialog's members for the
 * caller. The font list starts with the bundled font folders; choosing a system font replaces them
 * with that one family and enables the extrusion box. accept checks the text before it copies the
 * fields, so the members are complete only once the dialog has been accepted.
 */
#include "CreateTextDlg.h"

#include "Dialogs.h"
#include "SliderBoxPair.h"
#include "TabPage.h"
#include "model/text/TextModels.h"
#include "platform/Paths.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFontDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The static is made on first use, so a hook can be set at any time. While it is empty, askFont
// opens the real font dialog.
CreateTextDlg::FontDialogHook& fontDialogHook()
{
    static CreateTextDlg::FontDialogHook hook;
    return hook;
}

std::optional<QFont> askFont(QWidget* parent)
{
    if (fontDialogHook())
        return fontDialogHook()(parent);
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, QFont(), parent, QStringLiteral("Font"),
                                            QFontDialog::ScalableFonts);
    if (!ok)
        return std::nullopt;
    return font;
}

}  // namespace

void CreateTextDlg::setFontDialogHook(FontDialogHook hook) { fontDialogHook() = std::move(hook); }

CreateTextDlg::CreateTextDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Create Text"));
    auto* grid = new QGridLayout(this);

    m_select = new QPushButton(QStringLiteral("Select"), this);
    m_fonts = new QComboBox(this);
    m_text = new QLineEdit(this);
    m_extrusion = new QLineEdit(this);
    app::setControlId(m_select, 1017);
    app::setControlId(m_fonts, 1009);
    app::setControlId(m_text, 1015);
    app::setControlId(m_extrusion, 1004);

    grid->addWidget(new QLabel(QStringLiteral("System Font"), this), 0, 0);
    grid->addWidget(m_select, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Font"), this), 1, 0);
    grid->addWidget(m_fonts, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Text"), this), 2, 0);
    grid->addWidget(m_text, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Extrusion"), this), 3, 0);
    grid->addWidget(m_extrusion, 3, 1);

    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_ok->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    grid->addWidget(buttons, 4, 0, 1, 2);
    auto* note = new QLabel(
        QStringLiteral("Text can either be loaded from system fonts, or chosen from our bundled font models."), this);
    note->setWordWrap(true);
    grid->addWidget(note, 5, 0, 1, 2);

    // The font folders beside the program, where the text builder looks
    // for them, whatever the working directory is.
    const QDir fonts(QString::fromStdString(platform::resolveProgramPath(".\\models\\fonts")));
    QStringList names = fonts.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Sorted again without regard to case, so that "arial" comes before "Zebra".
    names.sort(Qt::CaseInsensitive);
    m_fonts->addItems(names);
    // With no font folders, nothing is selected and the font name stays empty.
    m_fonts->setCurrentIndex(names.isEmpty() ? -1 : 0);

    m_extrusion->setText(QStringLiteral("1.0"));
    // Off while a bundled font is chosen; accept then skips the box, and extrusion keeps the value
    // it had.
    m_extrusion->setEnabled(false);

    connect(m_select, &QPushButton::clicked, this, &CreateTextDlg::selectSystemFont);
    connect(buttons, &QDialogButtonBox::accepted, this, &CreateTextDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CreateTextDlg::reject);
}

void CreateTextDlg::selectSystemFont()
{
    const std::optional<QFont> font = askFont(this);
    // Cancelling the font dialog keeps the earlier choice, bundled or system.
    if (!font)
        return;
    m_extrusion->setEnabled(true);
    weight = int(font->weight());
    italic = font->italic();
    useSystemFont = true;
    // The bundled names are gone after this, and nothing in the dialog lists them again; going
    // back to one takes a new dialog.
    m_fonts->clear();
    m_fonts->addItem(font->family());
    m_fonts->setCurrentIndex(0);
}

void CreateTextDlg::accept()
{
    if (m_text->text().isEmpty()) {
        app::showMessageBox(this, QStringLiteral("Please enter the text to create."), windowTitle(),
                            QMessageBox::Warning);
        m_text->setFocus();
        return;
    }
    // The length is judged on the UTF-8 bytes of the text. An empty answer means there is no
    // problem; otherwise it is worded to finish the message below. Returning before
    // QDialog::accept keeps the dialog open.
    if (const std::string problem = text::textLengthProblem(m_text->text().toStdString()); !problem.empty()) {
        app::showMessageBox(this, QStringLiteral("This text is too long to create: %1.").arg(QString::fromStdString(problem)),
                            windowTitle(), QMessageBox::Warning);
        m_text->setFocus();
        return;
    }
    // Holds a folder name for a bundled font and a family name for a system font; useSystemFont
    // tells which.
    fontName = m_fonts->currentText();
    text = m_text->text();
    if (m_extrusion->isEnabled())
        extrusion = float(app::parseReal(m_extrusion->text()));
    QDialog::accept();
}
