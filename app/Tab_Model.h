#pragma once
// The "Model" page: the model library: the built-in models, loading model files and 3D text.

#include "TabPage.h"

class Tab_Model : public TabPage {
    Q_OBJECT

public:
    explicit Tab_Model(QWidget* parent = nullptr);

    void refresh() override;

protected:
    void createControls() override;
};
