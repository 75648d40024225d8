#pragma once
// The "Surface" page: the material of the part last clicked in the view.

#include "TabPage.h"

class Tab_Surface : public TabPage {
    Q_OBJECT

public:
    explicit Tab_Surface(QWidget* parent = nullptr);

    void refresh() override;

protected:
    void createControls() override;
};
