#pragma once
// The "Shadows" page: the drop shadow.

#include "TabPage.h"

class Tab_Shadows : public TabPage {
    Q_OBJECT

public:
    explicit Tab_Shadows(QWidget* parent = nullptr);

    void refresh() override;

protected:
    void createControls() override;
};
