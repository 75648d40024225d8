#pragma once
// The X server's own pointer, moved and pressed through the XTEST extension
// on a connection of its own: the events reach whichever client the server
// gives them to (a drag's source, the window under the pointer), as a
// hand's would. Kept apart from Qt's headers: Xlib's macros clash with them.

#include <QPoint>

class FakePointer {
public:
    // Connects to $DISPLAY; isAvailable() is false without a server or
    // without XTEST.
    FakePointer();
    ~FakePointer();
    FakePointer(const FakePointer&) = delete;
    FakePointer& operator=(const FakePointer&) = delete;

    bool isAvailable() const { return m_display != nullptr; }
    // On the root window, in screen pixels.
    void moveTo(QPoint at);
    void button(int number, bool down);

private:
    void* m_display = nullptr;   // Display*
};
