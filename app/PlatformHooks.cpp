#include "PlatformHooks.h"

#include "D_HardwareError.h"
#include "Dialogs.h"
#include "platform/Messages.h"
#include "platform/Url.h"

#include <QApplication>
#include <QDesktopServices>
#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>

namespace app {
namespace {

QMessageBox::Icon boxIcon(platform::MessageIcon icon)
{
    switch (icon) {
    case platform::MessageIcon::Information:
        return QMessageBox::Information;
    case platform::MessageIcon::Warning:
        return QMessageBox::Warning;
    case platform::MessageIcon::Error:
        return QMessageBox::Critical;
    case platform::MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

QUrl urlForOpening(const std::string& address)
{
    const QString text = QString::fromStdString(address);
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    // "C:" style drive letters do not occur on this platform; a path starts
    // with '/' or is relative.
    if (scheme.match(text).hasMatch()) {
        const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(address), QUrl::StrictMode);
        if (url.isValid())
            return url;
        return QUrl(text, QUrl::TolerantMode);
    }
    return QUrl::fromLocalFile(text);
}

void installPlatformHooks()
{
    platform::setMessageHandler([](const std::string& text, const std::string& caption, platform::MessageIcon icon) {
        showMessageBox(QApplication::activeWindow(), QString::fromStdString(text), QString::fromStdString(caption),
                       boxIcon(icon));
    });
    platform::setHardwareErrorHandler([](const platform::HardwareErrorDetails& details) {
        D_HardwareError dialog(details, QApplication::activeWindow());
        execDialog(dialog);
        // Nothing else is released: the program cannot go on and the
        // renderer it was building is half made. The status tells scripts
        // and the desktop that the start failed.
        std::fflush(nullptr);
        std::_Exit(platform::HardwareErrorExitCode);
    });
    platform::setUrlOpener([](const std::string& address) { return QDesktopServices::openUrl(urlForOpening(address)); });
}

}  // namespace app
