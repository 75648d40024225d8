#pragma once
// The tab sheet on the right of the main window. Its pages belong to
// CChildView; the sheet only shows them, creates each the first time its
// tab is shown, and carries the page refresh broadcast.

#include <QTabWidget>

class TabPage;

class WindowTabs : public QTabWidget {
    Q_OBJECT

public:
    explicit WindowTabs(QWidget* parent = nullptr);

    // Adds a page under its caption. The first page added is created at
    // once, as it is the one shown.
    void addPage(TabPage* page);
    TabPage* pageAt(int index) const;
    int pageCount() const { return count(); }

    // Every created page's refresh, in tab order.
    void broadcastRefresh();

    // The sheet keeps this width whatever the window's size: a page is 240
    // dialog units of the sheet's font wide, plus the sheet's frame.
    int sheetWidth() const;

private:
    void pageShown(int index);
};
