#pragma once

#include <QDialog>

#include <array>

class AppContext;
class frmDesign;
class QLabel;
class QLineEdit;
class QPushButton;

// The station-names dialog: one name per preset, AM1..AM8 and FM1..FM8. OK
// stores all 16 names and puts them on the player window's preset buttons.
class frmStations : public QDialog
{
    Q_OBJECT
public:
    // player: its preset buttons take the stored names as tooltips.
    frmStations(AppContext &context, frmDesign &player, QWidget *parent = nullptr);

    // Fills the boxes and shows the dialog modally.
    int exec() override;

    void Form_Load();
    void cmdOK_Click();
    void cmdCancel_Click();

    QLabel *Label2;
    QLabel *Label1;
    std::array<QLabel *, 16> Label13; // preset ids
    std::array<QLineEdit *, 16> txtStation;
    QPushButton *cmdOK;
    QPushButton *cmdCancel;

private:
    AppContext &m_ctx;
    frmDesign &m_player;
};
