#include "Tab_Background.h"

Tab_Background::Tab_Background(QWidget* parent) : TabPage(QStringLiteral("Background"), parent) {}

void Tab_Background::createControls() {}

void Tab_Background::refresh() {}
