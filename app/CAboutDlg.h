#pragma once
// "About Quillon": the version and a link to the product's site.

#include <QDialog>

class CHyperlinkStatic;

class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    CHyperlinkStatic* siteLink() const { return m_link; }

private:
    CHyperlinkStatic* m_link = nullptr;
};
