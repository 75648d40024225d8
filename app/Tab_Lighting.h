#pragma once
// The "Lighting" page: the light's levels and direction.

#include "TabPage.h"

class Tab_Lighting : public TabPage {
    Q_OBJECT

public:
    explicit Tab_Lighting(QWidget* parent = nullptr);

    void refresh() override;

protected:
    void createControls() override;
};
