#include "Tab_Model.h"

Tab_Model::Tab_Model(QWidget* parent) : TabPage(QStringLiteral("Model"), parent) {}

void Tab_Model::createControls() {}

void Tab_Model::refresh() {}
