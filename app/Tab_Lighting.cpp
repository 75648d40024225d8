#include "Tab_Lighting.h"

Tab_Lighting::Tab_Lighting(QWidget* parent) : TabPage(QStringLiteral("Lighting"), parent) {}

void Tab_Lighting::createControls() {}

void Tab_Lighting::refresh() {}
