#pragma once

#include <QString>
#include <memory>

class IDialogs;
class QComboBox;
class QLineEdit;
class QTimer;
class QWidget;
class TForm1;

// The login window's controls that the store loads and saves.
struct TLoginFields
{
    QLineEdit* userid = nullptr;
    QLineEdit* password = nullptr;
    QComboBox* Addressc = nullptr;
    QWidget* CoverPnl = nullptr;
};

// The per-user settings and the steps that move them between the store and
// the windows' controls. The controls are the live settings; this class keeps
// only the open store and the address count.
class TSettings
{
public:
    // filePath empty: the user's configuration directory.
    TSettings(IDialogs& dialogs, const QString& filePath = {});
    ~TSettings();

    void Open();
    bool SettingsExist() const;
    int AddressCount() const;

    void Load(const TLoginFields& login, TForm1& options, QTimer& checkTimer);
    void SaveAtLogin(const TLoginFields& login, TForm1& options);
    void SaveFromSettingsWindow(const TLoginFields& login, TForm1& options);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
