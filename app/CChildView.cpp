#include "CChildView.h"

#include "AppServices.h"
#include "OpenglWindow.h"
#include "SceneHistory.h"
#include "Tab_Background.h"
#include "Tab_Camera.h"
#include "Tab_Lighting.h"
#include "Tab_Model.h"
#include "Tab_Render.h"
#include "Tab_Shadows.h"
#include "Tab_Surface.h"
#include "WindowTabs.h"

#include <QResizeEvent>

#include <algorithm>

CChildView::CChildView(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("CChildView"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);

    m_model = new Tab_Model;
    m_background = new Tab_Background;
    m_position = new Tab_Camera;
    m_lighting = new Tab_Lighting;
    m_shadows = new Tab_Shadows;
    m_surface = new Tab_Surface;
    m_render = new Tab_Render;

    m_history = new app::SceneHistory(this);
    app::setSceneHistory(m_history);

    app::ProgramWindows& windows = app::programWindows();
    windows.modelPage = m_model;
    windows.surfacePage = m_surface;
    windows.positionPage = m_position;

    m_sheet = new WindowTabs(this);
    windows.sheet = m_sheet;
    for (TabPage* page : std::initializer_list<TabPage*>{m_model, m_position, m_background, m_lighting, m_shadows,
                                                         m_surface, m_render})
        m_sheet->addPage(page);
    m_sheet->setCurrentIndex(0);

    if (const auto format = OpenglWindow::chooseFormat()) {
        m_view = new OpenglWindow(*format);
        windows.view = m_view;
        m_viewArea = QWidget::createWindowContainer(m_view, this);
        m_viewArea->setObjectName(QStringLiteral("OpenglWindowContainer"));
        m_viewArea->setFocusPolicy(Qt::StrongFocus);
        // Files dropped on the view arrive at its container.
        m_viewArea->installEventFilter(m_view);
    } else {
        m_viewArea = new QWidget(this);
    }
    m_viewArea->setMinimumSize(0, 0);
    layOut();
}

CChildView::~CChildView()
{
    // The history goes first, with the models its steps hold, while the
    // view's context is there; then the sheet and its pages; the view (and
    // with it the renderer and every model) last, while nothing can call
    // into the pages anymore.
    app::setSceneHistory(nullptr);
    delete m_history;
    m_history = nullptr;
    app::ProgramWindows& windows = app::programWindows();
    windows.sheet = nullptr;
    windows.modelPage = nullptr;
    windows.surfacePage = nullptr;
    windows.positionPage = nullptr;
    delete m_sheet;
    m_sheet = nullptr;
    windows.view = nullptr;
    delete m_viewArea;   // deletes the view window it contains
    m_viewArea = nullptr;
    m_view = nullptr;
}

void CChildView::showPage(QWidget* page)
{
    m_sheet->setCurrentWidget(page);
}

void CChildView::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    layOut();
}

void CChildView::layOut()
{
    const QRect client = contentsRect();
    const int sheetWidth = std::min(m_sheet->sheetWidth(), client.width());
    const int viewWidth = client.width() - sheetWidth;
    m_sheet->setGeometry(client.x() + viewWidth, client.y(), sheetWidth, client.height());
    m_viewArea->setGeometry(client.x(), client.y(), viewWidth, client.height());
}
