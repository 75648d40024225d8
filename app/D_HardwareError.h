#pragma once
// The report shown when the graphics driver lacks GLSL shader objects: the
// card's and the system's details and a link to the support page, whose
// query carries the same details (percent-encoded). The program ends once
// the user has closed it (installHardwareErrorDialog).

#include "platform/Messages.h"

#include <QDialog>

class CHyperlinkStatic;
class QLabel;

class D_HardwareError : public QDialog {
    Q_OBJECT

public:
    explicit D_HardwareError(const platform::HardwareErrorDetails& details, QWidget* parent = nullptr);

    // The value texts, by control number: 1031 vendor, 1032 renderer,
    // 1033 version, 1034 operating system, 1035 platform.
    QLabel* value(int id) const;
    CHyperlinkStatic* supportLink() const { return m_link; }

private:
    CHyperlinkStatic* m_link = nullptr;
};
