#include "Tab_Surface.h"

Tab_Surface::Tab_Surface(QWidget* parent) : TabPage(QStringLiteral("Surface"), parent) {}

void Tab_Surface::createControls() {}

void Tab_Surface::refresh() {}
