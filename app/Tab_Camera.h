#pragma once
// The "Position" page: the camera and the selected model's placement.

#include "TabPage.h"

class Tab_Camera : public TabPage {
    Q_OBJECT

public:
    explicit Tab_Camera(QWidget* parent = nullptr);

    void refresh() override;

protected:
    void createControls() override;
};
