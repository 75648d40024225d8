#include "Tab_Shadows.h"

Tab_Shadows::Tab_Shadows(QWidget* parent) : TabPage(QStringLiteral("Shadows"), parent) {}

void Tab_Shadows::createControls() {}

void Tab_Shadows::refresh() {}
