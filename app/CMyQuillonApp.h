#pragma once
// The application: names, icon and hooks, then the one main window.
// `quillon FILE` opens a preset (with its models) or a model or image file
// once the window is up.

#include <QApplication>

#include <memory>

class CMainFrame;

class CMyQuillonApp : public QApplication {
    Q_OBJECT

public:
    CMyQuillonApp(int& argc, char** argv);
    ~CMyQuillonApp() override;

    // Creates and shows the main window; false when it could not be made
    // (the user has been told) and the program should end.
    bool initInstance();

    CMainFrame* mainFrame() const { return m_frame.get(); }

private:
    std::unique_ptr<CMainFrame> m_frame;
};
