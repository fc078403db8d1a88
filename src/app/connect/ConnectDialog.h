#pragma once

#include "core/connection/ConnectSettings.h"

#include <QDialog>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace joken {

class DataSourceBox;
class ReportRun;

// frmConnect: asks for the data source, user and password, connects the
// report, and saves what connected. Ends on a connection (accepted) or on
// キャンセル.
class ConnectDialog : public QDialog
{
    Q_OBJECT
public:
    // `saved`: the settings to start from (CONNECT.INI's, read by the caller).
    ConnectDialog(ReportRun& run, const ConnectSettings& saved, QWidget* parent = nullptr);

    // Fills the list and the three boxes (run on creation).
    void showSavedSettings(const ConnectSettings& saved);
    // Saves the data source and user as they stand in the boxes, and the
    // password that connected.
    void saveConnectSettings(const QString& connectedPassword);
    // Appends the machine's data-source names to the list.
    void listDataSources();

public Q_SLOTS:
    void reject() override; // Esc and the window manager's close: キャンセル

protected:
    void showEvent(QShowEvent* event) override;

private:
    void connectPressed();
    void place(QWidget* widget, int left, int top, int width, int height);

    ReportRun& m_run;
    QLabel* m_imgMain;
    QLabel* m_commentLabel;
    QLabel* m_dataSourceLabel;
    DataSourceBox* m_dataSourceBox;
    QLabel* m_userLabel;
    QLineEdit* m_userField;
    QLabel* m_passwordLabel;
    QLineEdit* m_passwordField;
    QFrame* m_whiteLine;
    QFrame* m_grayLine;
    QFrame* m_buttonFrame;
    QPushButton* m_connectButton;
    QPushButton* m_cancelButton;
    bool m_centred = false;
};

} // namespace joken
