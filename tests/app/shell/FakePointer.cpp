/*
 * Holds one X connection from construction to destruction and sends pointer events over it; when
 * no connection could be set up, moves and presses do nothing.
 */
#include "FakePointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

FakePointer::FakePointer()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        XCloseDisplay(display);
        return;
    }
    m_display = display;
}

FakePointer::~FakePointer()
{
    if (m_display)
        XCloseDisplay(static_cast<Display*>(m_display));
}

void FakePointer::moveTo(QPoint at)
{
    auto* display = static_cast<Display*>(m_display);
    if (!display)
        return;
    // Screen -1 means the one the pointer is on. Without the flush the request could wait in
    // Xlib's buffer.
    XTestFakeMotionEvent(display, -1, at.x(), at.y(), CurrentTime);
    XFlush(display);
}

void FakePointer::button(int number, bool down)
{
    auto* display = static_cast<Display*>(m_display);
    if (!display)
        return;
    XTestFakeButtonEvent(display, unsigned(number), down ? True : False, CurrentTime);
    XFlush(display);
}
