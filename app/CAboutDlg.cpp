/*
 * Builds the dialog's contents once, in the constructor, on a grid of two columns: the icon spans
 * the two text rows and the button row spans both columns.
 */
#include "CAboutDlg.h"

#include "AppIcon.h"
#include "CHyperlinkStatic.h"
#include "platform/Url.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Quillon"));
    // Installed on the dialog, the layout makes it the parent of the widgets added below, which
    // then go with it.
    auto* grid = new QGridLayout(this);
    auto* icon = new QLabel;
    icon->setPixmap(app::appIcon().pixmap(48, 48));
    grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(new QLabel(QStringLiteral("Quillon Version 4.4")), 0, 1);
    m_link = new CHyperlinkStatic(QString::fromLatin1(platform::ProductSite), this);
    m_link->setLink(QString::fromLatin1(platform::ProductSite));
    grid->addWidget(m_link, 1, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    grid->addWidget(buttons, 2, 0, 1, 2);
}
