#include "WindowTabs.h"

#include "TabPage.h"

#include <QFontMetrics>
#include <QStyle>
#include <QApplication>
#include <QProxyStyle>
#include <QTabBar>

#include <algorithm>

namespace {

// Tabs only as wide as their captions need: the style's own spacing would
// push the last two of the seven captions behind scroll arrows.
constexpr int TabSpacing = 10;

class TabSpacingStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_TabBarTabHSpace)
            return TabSpacing;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// A dialog unit is a quarter of the font's average character width across
// and an eighth of its height down.
constexpr int PageWidthDialogUnits = 240;

}  // namespace

WindowTabs::WindowTabs(QWidget* parent) : QTabWidget(parent)
{
    setObjectName(QStringLiteral("WindowTabs"));
    setWindowTitle(QStringLiteral("WindowTabs"));
    auto* spacing = new TabSpacingStyle(QApplication::style()->name());
    spacing->setParent(this);
    tabBar()->setStyle(spacing);
    tabBar()->setElideMode(Qt::ElideNone);
    tabBar()->setExpanding(false);
    setUsesScrollButtons(true);
    connect(this, &QTabWidget::currentChanged, this, &WindowTabs::pageShown);
}

void WindowTabs::addPage(TabPage* page)
{
    addTab(page, page->caption());
    if (count() == 1)
        page->ensureCreated();
}

TabPage* WindowTabs::pageAt(int index) const { return qobject_cast<TabPage*>(widget(index)); }

void WindowTabs::broadcastRefresh()
{
    for (int i = 0; i < count(); ++i)
        if (TabPage* page = pageAt(i))
            page->refreshIfCreated();
}

int WindowTabs::sheetWidth() const
{
    const QFontMetrics metrics(font());
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int averageWidth = (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2;
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int pages = PageWidthDialogUnits * averageWidth / 4 + 2 * frame;
    // With a large desktop font the captions may need more than the pages.
    return std::max(pages, tabBar()->sizeHint().width() + 2 * frame);
}

void WindowTabs::pageShown(int index)
{
    if (TabPage* page = pageAt(index))
        page->ensureCreated();
}
