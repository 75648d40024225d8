#include "Tab_Camera.h"

Tab_Camera::Tab_Camera(QWidget* parent) : TabPage(QStringLiteral("Position"), parent) {}

void Tab_Camera::createControls() {}

void Tab_Camera::refresh() {}
