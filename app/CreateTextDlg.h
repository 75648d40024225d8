#pragma once
// "Create Text": the text, and either a font folder of the shipped font
// models or a system font chosen with "Select" (which also enables the
// extrusion box). Run it with app::execDialog; after Accepted the result
// fields hold what OK read. OK with an empty text keeps the dialog open
// with a message: an empty text would add a model with nothing in it.

#include <QDialog>
#include <QFont>
#include <QString>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;

class CreateTextDlg : public QDialog {
    Q_OBJECT

public:
    // Replaces the system font dialog (tests): returns the chosen font, or
    // nothing when cancelled. An empty hook restores the real dialog.
    using FontDialogHook = std::function<std::optional<QFont>(QWidget* parent)>;
    static void setFontDialogHook(FontDialogHook hook);

    explicit CreateTextDlg(QWidget* parent = nullptr);

    // Result fields, valid after the dialog was accepted.
    QString fontName;
    QString text;
    bool useSystemFont = false;
    bool italic = false;
    int weight = 400;
    float extrusion = 1.0f;

    QPushButton* selectButton() const { return m_select; }
    QComboBox* fontList() const { return m_fonts; }
    QLineEdit* textBox() const { return m_text; }
    QLineEdit* extrusionBox() const { return m_extrusion; }
    QPushButton* okButton() const { return m_ok; }

    // "Select": the system font dialog, scalable fonts only.
    void selectSystemFont();

    void accept() override;

private:
    QPushButton* m_select = nullptr;
    QComboBox* m_fonts = nullptr;
    QLineEdit* m_text = nullptr;
    QLineEdit* m_extrusion = nullptr;
    QPushButton* m_ok = nullptr;
};
