#pragma once
// The "Background" page: the floor reflection and what lies behind the models.

#include "TabPage.h"

class Tab_Background : public TabPage {
    Q_OBJECT

public:
    explicit Tab_Background(QWidget* parent = nullptr);

    void refresh() override;

protected:
    void createControls() override;
};
