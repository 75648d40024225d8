/*
 * Builds the whole report in the constructor, from the details passed in: two groups of label and
 * value rows, the support link and an OK button. Each value label is tagged with a control number,
 * and value() later finds it by that number among the dialog's children, so the dialog keeps no
 * member for it.
 */
#include "D_HardwareError.h"

#include "CHyperlinkStatic.h"
#include "TabPage.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The label is created without a parent; the form layout hands it to its group box, which then
// owns it. The returned pointer is only for looking at.
QLabel* addValue(QFormLayout* form, const QString& label, const std::string& value, int id)
{
    auto* text = new QLabel(QString::fromStdString(value));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    app::setControlId(text, id);
    form->addRow(label, text);
    return text;
}

QLabel* wrapped(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

}  // namespace

D_HardwareError::D_HardwareError(const platform::HardwareErrorDetails& details, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Error"));
    auto* column = new QVBoxLayout(this);
    column->addWidget(wrapped(QStringLiteral("Quillon can not start due to inadequate OpenGL support. "
                                             "An OpenGL 2.1 compliant card or later is required.")));

    auto* card = new QGroupBox(QStringLiteral("Graphics Card Details"));
    auto* cardForm = new QFormLayout(card);
    addValue(cardForm, QStringLiteral("Vendor:"), details.vendor, 1031);
    addValue(cardForm, QStringLiteral("Renderer:"), details.renderer, 1032);
    addValue(cardForm, QStringLiteral("OpenGL Version:"), details.version, 1033);
    // Adding the box to the dialog's layout makes it a child of the dialog. Until then value()
    // could not reach the labels inside it.
    column->addWidget(card);

    auto* system = new QGroupBox(QStringLiteral("Operating System Details"));
    auto* systemForm = new QFormLayout(system);
    addValue(systemForm, QStringLiteral("Operating System:"), details.operatingSystem, 1034);
    addValue(systemForm, QStringLiteral("Platform:"), details.platform, 1035);
    column->addWidget(system);

    column->addWidget(wrapped(QStringLiteral("A simple driver upgrade may be all that is required to get Quillon "
                                             "working. For support on this problem please see:")));
    m_link = new CHyperlinkStatic(QString::fromStdString(details.supportText), this);
    m_link->setLink(QString::fromStdString(details.supportUrl));
    app::setControlId(m_link, 1030);
    column->addWidget(m_link);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    column->addWidget(buttons);
}

// The search is recursive, which it has to be: the value labels are children of the group boxes,
// not of the dialog. Gives null when no label carries the number.
QLabel* D_HardwareError::value(int id) const
{
    for (QLabel* label : findChildren<QLabel*>())
        if (app::controlIdOf(label) == id)
            return label;
    return nullptr;
}
